#include "tray/protocol/event_writer.hpp"

#include <mutex>
#include <utility>

namespace quill {
namespace {

// One lock for standard output in the whole process; re-entrant so that a thread holding
// it may write again.
std::recursive_mutex& output_lock() {
  static std::recursive_mutex lock;
  return lock;
}

OutputStream* event_output = nullptr;

}  // namespace

std::string format_event_line(const nlohmann::json& payload) {
  // Objects keep their keys in a std::map, ordered by their bytes. With ensure_ascii off the
  // writer escapes only '"', '\\' and the control characters below U+0020, using \b \t \n \f
  // \r where they exist and lower-case \u00xx otherwise; "/" and U+007F stay as they are.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_event(std::string_view name, nlohmann::json payload) {
  if (!payload.is_object()) payload = nlohmann::json::object();
  payload["event"] = std::string(name);
  std::string line = format_event_line(payload);
  line.push_back('\n');

  std::lock_guard lock(output_lock());
  if (event_output == nullptr) return;
  event_output->write(line);
  event_output->flush();
}

void set_event_output(OutputStream* output) {
  std::lock_guard lock(output_lock());
  event_output = output;
}

}  // namespace quill
