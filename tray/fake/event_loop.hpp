#pragma once
// A headless event loop: it delivers what was queued, in order, and never waits.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "tray/fake/journal.hpp"
#include "tray/platform.hpp"

namespace quill::fake {

// What one loop did; it outlives the loop so a test can look after the run.
struct LoopRecord {
  // on_loop_start calls.
  int starts = 0;
  // LoopMessage::index() of each message delivered, in order.
  std::vector<std::size_t> delivered;
  std::atomic<int> wakes{0};
  bool exit_requested = false;
  bool destroyed = false;
  // The most states and commands that waited in the queue at one time (set at release).
  std::size_t most_input_waiting = 0;
};

// How a fake loop behaves.
struct LoopOptions {
  // run reports a failure even when an exit was requested.
  bool fail_run = false;
  // Messages still queued when an exit is requested are delivered before run returns.
  bool deliver_after_exit = false;
  // Called after each message has been handled, with the message's index in LoopMessage;
  // lets a test play the user between messages.
  std::function<void(std::size_t)> after_message;
  // An empty queue without an exit request is waited on, as a real loop sleeps, instead of
  // ending the run; for runs whose messages come from another thread.
  bool wait_for_messages = false;
};

class FakeEventLoop : public EventLoop {
 public:
  explicit FakeEventLoop(LoopOptions options = {}, std::shared_ptr<Journal> journal = nullptr);
  // Closes the queue: proxies hand their messages back from now on.
  ~FakeEventLoop() override;

  LoopProxy create_proxy() override;
  // Initial start (later runs: a wake), then each queued message after a wake, until an
  // exit is requested (or, with deliver_after_exit, until the queue is empty as well). An
  // empty queue without an exit request ends the run with a failure, unless the options
  // say to wait for the next message.
  bool run(LoopHandler& handler) override;
  void request_exit() override;

  // Delivers what is queued now, as a run would, without a loop start; for tests that
  // drive a handler by hand. Gives how many messages were delivered.
  std::size_t deliver_queued(LoopHandler& handler);

  std::shared_ptr<LoopRecord> record = std::make_shared<LoopRecord>();

 private:
  LoopOptions options_;
  std::shared_ptr<Journal> journal_;
  // Rung by every push, so that a waiting run sees messages from other threads.
  struct Doorbell {
    std::mutex mutex;
    std::condition_variable rang;
    std::size_t rings = 0;
  };
  std::optional<LoopMessage> next_message();

  std::shared_ptr<Doorbell> doorbell_ = std::make_shared<Doorbell>();
  std::shared_ptr<MessageQueue> queue_;
  bool started_ = false;
};

}  // namespace quill::fake
