#include "tray/detached_thread.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "tray/diagnostics.hpp"

namespace quill {

std::optional<PlatformError> start_detached_thread(std::function<void()> body) {
  try {
    std::thread([body = std::move(body)] {
      // Nothing may unwind out of the thread: that would end the process without a word.
      try {
        body();
      } catch (const std::exception& e) {
        fatal_error("background thread", e.what());
      } catch (...) {
        fatal_error("background thread", "unknown exception");
      }
    }).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    return PlatformError{e.what()};
  }
}

}  // namespace quill
