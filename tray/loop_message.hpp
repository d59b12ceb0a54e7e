#pragma once
// What reaches the event loop from outside, and the proxy that posts it from any thread.

#include <condition_variable>
#include <cstddef>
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

// How the queue takes the controller's states and commands (State, ExerciseMenu).
enum class InputPolicy {
  // Every message is queued, without limit. What a new queue does.
  KeepAll,
  // Latest state wins: a state that still waits is dropped when a newer one arrives, so at
  // most one state ever waits. For normal mode, where a state is only ever looked at.
  LatestState,
  // Every message is queued, but a sender of states and commands waits while
  // MAX_WAITING_INPUT of them wait. For smoke mode, where each state is acknowledged.
  Bounded,
};

// States and commands that may wait in a Bounded queue before their sender has to wait.
inline constexpr std::size_t MAX_WAITING_INPUT = 16;

// A thread-safe FIFO of loop messages. Pushing wakes the loop; once the loop is gone the
// queue is closed and hands every message back, so nothing is ever posted to a dead loop.
// MenuEvent and InputClosed never wait and are never dropped, whatever the policy, so the
// main thread (which posts menu events) never blocks on the reader.
class MessageQueue {
 public:
  // wake is called, under the queue's lock, after each message that was queued.
  explicit MessageQueue(std::function<void()> wake);

  // Sets how states and commands are taken from now on.
  void set_input_policy(InputPolicy policy);

  // Queues a message, first waiting for room when the policy says so; gives it back when
  // the queue is (or while waiting becomes) closed.
  std::optional<LoopMessage> push(LoopMessage message);

  // Takes the oldest message, if any.
  std::optional<LoopMessage> pop();

  // Refuses all later pushes, releases waiting senders and drops what is still queued.
  void close();

  // The most states and commands that have waited at one time so far.
  std::size_t most_input_waiting();

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<LoopMessage> messages_;
  std::function<void()> wake_;
  InputPolicy policy_ = InputPolicy::KeepAll;
  std::size_t input_waiting_ = 0;
  std::size_t most_input_waiting_ = 0;
  bool closed_ = false;
};

// A copyable handle for posting into the event loop from any thread.
class LoopProxy {
 public:
  explicit LoopProxy(std::shared_ptr<MessageQueue> queue);

  // Queues a message and wakes the loop; gives the message back once the loop is gone.
  // States and commands may wait for room, or replace a waiting state (set_input_policy).
  std::optional<LoopMessage> send(LoopMessage message) const;

  // Sets the input policy of the loop's queue, for every copy of this proxy.
  void set_input_policy(InputPolicy policy) const;

 private:
  std::shared_ptr<MessageQueue> queue_;
};

}  // namespace quill
