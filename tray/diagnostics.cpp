#include "tray/diagnostics.hpp"

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace quill {
namespace {

std::mutex diagnostic_lock;
OutputStream* diagnostic_output = nullptr;
std::function<void()> fatal_terminator;

}  // namespace

void set_diagnostic_output(OutputStream* output) {
  std::lock_guard lock(diagnostic_lock);
  diagnostic_output = output;
}

void write_diagnostic(std::string_view text) {
  std::lock_guard lock(diagnostic_lock);
  if (diagnostic_output == nullptr) return;
  diagnostic_output->write(text);
  diagnostic_output->flush();
}

void set_fatal_terminator(std::function<void()> terminate) { fatal_terminator = std::move(terminate); }

void fatal_error(std::string_view step, std::string_view description) {
  std::string text = "Quillmere tray fatal error: ";
  text.append(step).append(": ").append(description).push_back('\n');
  write_diagnostic(text);
  if (fatal_terminator) fatal_terminator();
  std::abort();
}

}  // namespace quill
