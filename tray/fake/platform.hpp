#pragma once
// A headless platform for the unit tests: it records what the core asks of the OS and
// lets a test play the user and the controller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tray/fake/event_loop.hpp"
#include "tray/fake/notify_icon.hpp"
#include "tray/fake/popup_menu.hpp"
#include "tray/fake/journal.hpp"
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
  IconFacility& icons() override { return icon_facility; }
  MenuFacility& menus() override { return menu_facility; }
  void set_menu_activation_handler(std::function<void(std::string)> handler) override;
  void allow_set_foreground_window_any() override;
  InputStream& standard_input() override { return input; }
  // Runs body at once on the calling thread, so a test sees everything it posts; with
  // real_threads, on a thread of its own that the platform joins when it is destroyed.
  std::optional<PlatformError> spawn_thread(std::function<void()> body) override;

  // Plays the user choosing the item with this native id in the menu attached to the live
  // icon. The activation handler hears of it only when the item is there, is a normal item
  // and is enabled, and every submenu on the way to it is enabled; gives whether it did.
  bool click(std::string_view native_id);
  // The same for the first item, in display order, whose text is exactly text.
  bool click_text(std::string_view text);

  // Everything the fakes did, in order, for tests of ordering across facilities.
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  // Names whose guard is held by "another process".
  std::set<std::string> held_elsewhere;
  // When set, creating a guard fails with this.
  std::optional<GuardFailed> guard_failure;
  // Names of the guards this process took and still holds.
  std::shared_ptr<std::set<std::string>> held = std::make_shared<std::set<std::string>>();

  // When set, create_event_loop fails with this.
  std::optional<PlatformError> event_loop_failure;
  // Copied into each event loop created.
  LoopOptions loop_options;
  // The record of each event loop created, oldest first.
  std::vector<std::shared_ptr<LoopRecord>> loops;

  // When set, spawn_thread fails with this and runs nothing.
  std::optional<PlatformError> spawn_failure;
  int threads_spawned = 0;
  bool real_threads = false;
  std::vector<std::thread> threads;

  FakeIconFacility icon_facility{journal};
  FakeMenuFacility menu_facility;

  StringInput input;
  int foreground_grants = 0;
  std::function<void(std::string)> activation_handler;
};

}  // namespace quill::fake
