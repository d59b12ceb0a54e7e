#include "tray/loop_message.hpp"

#include <utility>

namespace quill {

MessageQueue::MessageQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

std::optional<LoopMessage> MessageQueue::push(LoopMessage message) {
  std::lock_guard lock(mutex_);
  if (closed_) return message;
  messages_.push_back(std::move(message));
  if (wake_) wake_();
  return std::nullopt;
}

std::optional<LoopMessage> MessageQueue::pop() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  LoopMessage message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

void MessageQueue::close() {
  std::deque<LoopMessage> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(messages_);
  }
}

LoopProxy::LoopProxy(std::shared_ptr<MessageQueue> queue) : queue_(std::move(queue)) {}

std::optional<LoopMessage> LoopProxy::send(LoopMessage message) const {
  return queue_->push(std::move(message));
}

}  // namespace quill
