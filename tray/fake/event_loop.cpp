#include "tray/fake/event_loop.hpp"

#include <utility>

namespace quill::fake {

FakeEventLoop::FakeEventLoop(LoopOptions options, std::shared_ptr<Journal> journal)
    : options_(options), journal_(std::move(journal)) {
  queue_ = std::make_shared<MessageQueue>([record = record] { ++record->wakes; });
}

FakeEventLoop::~FakeEventLoop() {
  queue_->close();
  record->destroyed = true;
  if (journal_) journal_->push_back("loop released");
}

LoopProxy FakeEventLoop::create_proxy() { return LoopProxy(queue_); }

bool FakeEventLoop::run(LoopHandler& handler) {
  StartCause cause = started_ ? StartCause::Wake : StartCause::Initial;
  started_ = true;
  record->starts.push_back(cause);
  handler.on_loop_start(cause);
  while (!record->exit_requested || options_.deliver_after_exit) {
    std::optional<LoopMessage> message = queue_->pop();
    if (!message) break;
    record->starts.push_back(StartCause::Wake);
    handler.on_loop_start(StartCause::Wake);
    std::size_t index = message->index();
    record->delivered.push_back(index);
    handler.handle_message(std::move(*message));
    if (options_.after_message) options_.after_message(index);
  }
  return record->exit_requested && !options_.fail_run;
}

void FakeEventLoop::request_exit() { record->exit_requested = true; }

std::size_t FakeEventLoop::deliver_queued(LoopHandler& handler) {
  std::size_t count = 0;
  while (!record->exit_requested) {
    std::optional<LoopMessage> message = queue_->pop();
    if (!message) break;
    record->delivered.push_back(message->index());
    handler.handle_message(std::move(*message));
    ++count;
  }
  return count;
}

}  // namespace quill::fake
