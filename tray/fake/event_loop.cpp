#include "tray/fake/event_loop.hpp"

#include <utility>

namespace quill::fake {

FakeEventLoop::FakeEventLoop(LoopOptions options, std::shared_ptr<Journal> journal)
    : options_(options), journal_(std::move(journal)) {
  queue_ = std::make_shared<MessageQueue>([record = record, doorbell = doorbell_] {
    ++record->wakes;
    std::lock_guard lock(doorbell->mutex);
    ++doorbell->rings;
    doorbell->rang.notify_all();
  });
}

FakeEventLoop::~FakeEventLoop() {
  queue_->close();
  record->most_input_waiting = queue_->most_input_waiting();
  record->destroyed = true;
  if (journal_) journal_->push_back("loop released");
}

LoopProxy FakeEventLoop::create_proxy() { return LoopProxy(queue_); }

bool FakeEventLoop::run(LoopHandler& handler) {
  // A loop starts once; running it again only delivers what is queued.
  if (!started_) {
    started_ = true;
    ++record->starts;
    handler.on_loop_start();
  }
  while (!record->exit_requested || options_.deliver_after_exit) {
    std::optional<LoopMessage> message = next_message();
    if (!message) break;
    std::size_t index = message->index();
    record->delivered.push_back(index);
    handler.handle_message(std::move(*message));
    if (options_.after_message) options_.after_message(index);
  }
  return record->exit_requested && !options_.fail_run;
}

// The oldest message; with wait_for_messages and no exit requested, waits for one.
std::optional<LoopMessage> FakeEventLoop::next_message() {
  for (;;) {
    std::size_t rings_seen;
    {
      std::lock_guard lock(doorbell_->mutex);
      rings_seen = doorbell_->rings;
    }
    if (std::optional<LoopMessage> message = queue_->pop()) return message;
    if (!options_.wait_for_messages || record->exit_requested) return std::nullopt;
    std::unique_lock lock(doorbell_->mutex);
    doorbell_->rang.wait(lock, [&] { return doorbell_->rings != rings_seen; });
  }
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
