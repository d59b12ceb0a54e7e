#include "tray/loop_message.hpp"

#include <algorithm>
#include <utility>

namespace quill {
namespace {

// States and commands come from the controller; their order among themselves is the
// controller's, and they are what a policy limits.
bool from_input(const LoopMessage& message) {
  return std::holds_alternative<State>(message) || std::holds_alternative<ExerciseMenu>(message);
}

}  // namespace

MessageQueue::MessageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void MessageQueue::set_input_policy(InputPolicy policy) {
  {
    std::lock_guard lock(mutex_);
    policy_ = policy;
  }
  room_.notify_all();
}

std::optional<LoopMessage> MessageQueue::push(LoopMessage message) {
  // A replaced state is destroyed after the lock is let go.
  std::optional<LoopMessage> replaced;
  std::unique_lock lock(mutex_);
  const bool input = from_input(message);
  if (input && policy_ == InputPolicy::Bounded) {
    room_.wait(lock, [&] { return closed_ || policy_ != InputPolicy::Bounded || input_waiting_ < MAX_WAITING_INPUT; });
  }
  if (closed_) return message;

  if (std::holds_alternative<State>(message) && policy_ == InputPolicy::LatestState) {
    // A state that waits with nothing but menu events behind it was never shown: drop it
    // and queue the new one at the end. The menu events were made on the menu shown now,
    // so they still come first and resolve against it. Anything else behind a state (a
    // command, in smoke mode only, or the end of input) refers to it, so it stays.
    auto last = std::find_if(messages_.rbegin(), messages_.rend(),
                             [](const LoopMessage& waiting) { return !std::holds_alternative<MenuEvent>(waiting); });
    if (last != messages_.rend() && std::holds_alternative<State>(*last)) {
      auto waiting = std::next(last).base();
      replaced = std::move(*waiting);
      messages_.erase(waiting);
      --input_waiting_;
    }
  }
  messages_.push_back(std::move(message));
  if (input) most_input_waiting_ = std::max(most_input_waiting_, ++input_waiting_);
  if (wake_) wake_();
  lock.unlock();
  return std::nullopt;
}

std::optional<LoopMessage> MessageQueue::pop() {
  std::optional<LoopMessage> message;
  {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    message = std::move(messages_.front());
    messages_.pop_front();
    if (!from_input(*message)) return message;
    --input_waiting_;
  }
  room_.notify_one();
  return message;
}

void MessageQueue::close() {
  std::deque<LoopMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(messages_);
    input_waiting_ = 0;
  }
  room_.notify_all();
}

std::size_t MessageQueue::most_input_waiting() {
  std::lock_guard lock(mutex_);
  return most_input_waiting_;
}

LoopProxy::LoopProxy(std::shared_ptr<MessageQueue> queue) : queue_(std::move(queue)) {}

std::optional<LoopMessage> LoopProxy::send(LoopMessage message) const { return queue_->push(std::move(message)); }

void LoopProxy::set_input_policy(InputPolicy policy) const { queue_->set_input_policy(policy); }

}  // namespace quill
