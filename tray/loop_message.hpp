#pragma once
// What reaches the event loop from outside, and the proxy that posts it from any thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tray/protocol/messages.hpp"

namespace quill {

// A valid state read from standard input.
struct State {
  TrayState state;
};

// The user chose the menu item with this native id.
struct MenuEvent {
  std::string native_id;
};

// Standard input has ended.
struct InputClosed {};

using LoopMessage = std::variant<State, MenuEvent, ExerciseMenu, InputClosed>;

// A thread-safe FIFO of loop messages. Pushing wakes the loop; once the loop is gone the
// queue is closed and hands every message back, so nothing is ever posted to a dead loop.
class MessageQueue {
 public:
  // wake is called, under the queue's lock, after each message that was queued.
  explicit MessageQueue(std::function<void()> wake);

  // Queues a message; gives it back when the queue is closed.
  std::optional<LoopMessage> push(LoopMessage message);

  // Takes the oldest message, if any.
  std::optional<LoopMessage> pop();

  // Refuses all later pushes and drops what is still queued.
  void close();

 private:
  std::mutex mutex_;
  std::deque<LoopMessage> messages_;
  std::function<void()> wake_;
  bool closed_ = false;
};

// A copyable handle for posting into the event loop from any thread.
class LoopProxy {
 public:
  explicit LoopProxy(std::shared_ptr<MessageQueue> queue);

  // Queues a message and wakes the loop; gives the message back once the loop is gone.
  std::optional<LoopMessage> send(LoopMessage message) const;

 private:
  std::shared_ptr<MessageQueue> queue_;
};

}  // namespace quill
