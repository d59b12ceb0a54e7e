#pragma once
// The event loop on the main thread: one poll over the session bus and a wake-up eventfd.

#include <atomic>
#include <functional>
#include <memory>

#include "common/linux/unique_fd.hpp"
#include "tray/linux/session_bus.hpp"
#include "tray/platform.hpp"

namespace quill::linux {

class LinuxEventLoop : public EventLoop {
 public:
  // after_dispatch runs after each handler call, to send what the call changed on the bus
  // in one go. An error when the wake-up descriptor cannot be made.
  static Result<std::unique_ptr<EventLoop>> create(SessionBus& bus, std::function<void()> after_dispatch);
  ~LinuxEventLoop() override;

  LoopProxy create_proxy() override;
  bool run(LoopHandler& handler) override;
  void request_exit() override;

 private:
  LinuxEventLoop(SessionBus& bus, std::function<void()> after_dispatch, unique_fd wake_fd);
  void wake();
  // Sleeps until the bus or a sender has something; false when poll itself fails.
  bool wait();

  SessionBus& bus_;
  std::function<void()> after_dispatch_;
  unique_fd wake_fd_;
  bool exit_requested_ = false;
  // Set by the first sender after the loop last emptied the eventfd, so that a burst of
  // messages costs one write.
  std::atomic<bool> wake_pending_{false};
  std::shared_ptr<MessageQueue> queue_;
};

}  // namespace quill::linux
