#pragma once
// A headless platform for the unit tests: it records what the core asks of the OS and
// lets a test play the user and the controller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tray/platform.hpp"

namespace quill::fake {

// Collects everything written to it.
class StringOutput : public OutputStream {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  void flush() override { ++flushes; }

  std::string text;
  int flushes = 0;
};

// Serves a fixed text, then end of input; optionally in small pieces.
class StringInput : public InputStream {
 public:
  explicit StringInput(std::string text = {}, std::size_t piece = SIZE_MAX);
  ReadResult read(char* buffer, std::size_t capacity) override;

 private:
  std::string text_;
  std::size_t offset_ = 0;
  std::size_t piece_;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  GuardOutcome acquire_instance_guard(std::string_view name) override;
  Result<std::unique_ptr<EventLoop>> create_event_loop() override;
  IconFacility& icons() override;
  MenuFacility& menus() override;
  void set_menu_activation_handler(std::function<void(std::string)> handler) override;
  void allow_set_foreground_window_any() override { ++foreground_grants; }
  InputStream& standard_input() override { return input; }
  std::optional<PlatformError> spawn_thread(std::function<void()> body) override;

  // Names whose guard is held by "another process".
  std::set<std::string> held_elsewhere;
  // When set, creating a guard fails with this.
  std::optional<GuardFailed> guard_failure;
  // Names of the guards this process took and still holds.
  std::shared_ptr<std::set<std::string>> held = std::make_shared<std::set<std::string>>();

  StringInput input;
  int foreground_grants = 0;
  std::function<void(std::string)> activation_handler;
};

}  // namespace quill::fake
