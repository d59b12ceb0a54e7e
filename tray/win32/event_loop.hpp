#pragma once
// The event loop on the main thread: the system's message loop plus our own queue.

#include <atomic>
#include <memory>

#include "tray/platform.hpp"
#include "tray/win32/hidden_window.hpp"

namespace quill::win32 {

class Win32EventLoop : public EventLoop {
 public:
  // Creates the loop's window and queue; an error when the window cannot be made.
  static Result<std::unique_ptr<EventLoop>> create();
  ~Win32EventLoop() override;

  LoopProxy create_proxy() override;
  bool run(LoopHandler& handler) override;
  void request_exit() override;

 private:
  Win32EventLoop();
  std::optional<LRESULT> on_window_message(UINT message);
  void wake();

  LoopHandler* handler_ = nullptr;
  bool exit_requested_ = false;
  // One wake-up message at a time is enough: each wake handles one queued message and
  // asks for the next.
  std::atomic<bool> wake_pending_{false};
  std::shared_ptr<MessageQueue> queue_;
  HiddenWindow window_;
};

}  // namespace quill::win32
