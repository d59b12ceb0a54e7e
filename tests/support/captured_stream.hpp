#pragma once
// What a pump thread has read from one of a child's pipes, shared with the test's thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quill::testing_support {

struct CapturedStream {
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  std::size_t consumed = 0;  // bytes already returned by read_line
  bool ended = false;

  // Adds what the pump read and wakes whoever waits for a line.
  void append(std::string_view bytes) {
    std::lock_guard lock(mutex);
    text.append(bytes);
    changed.notify_all();
  }

  // Marks the end of the pipe.
  void end() {
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }

  // The next whole line without its line feed; nothing when none comes in time.
  std::optional<std::string> read_line(int timeout_ms) {
    std::unique_lock lock(mutex);
    std::size_t newline = std::string::npos;
    bool ready = changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      newline = text.find('\n', consumed);
      return newline != std::string::npos || ended;
    });
    if (!ready || newline == std::string::npos) return std::nullopt;
    std::string line = text.substr(consumed, newline - consumed);
    consumed = newline + 1;
    return line;
  }
};

}  // namespace quill::testing_support
