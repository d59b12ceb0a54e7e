#include "tray/linux/event_loop.hpp"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "common/linux/error_text.hpp"

namespace quill::linux {

Result<std::unique_ptr<EventLoop>> LinuxEventLoop::create(SessionBus& bus, std::function<void()> after_dispatch) {
  unique_fd wake_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake_fd) return PlatformError{"eventfd: " + error_text(errno)};
  return std::unique_ptr<EventLoop>(new LinuxEventLoop(bus, std::move(after_dispatch), std::move(wake_fd)));
}

LinuxEventLoop::LinuxEventLoop(SessionBus& bus, std::function<void()> after_dispatch, unique_fd wake_fd)
    : bus_(bus),
      after_dispatch_(std::move(after_dispatch)),
      wake_fd_(std::move(wake_fd)),
      queue_(std::make_shared<MessageQueue>([this] { wake(); })) {}

LinuxEventLoop::~LinuxEventLoop() {
  // Closed before the eventfd goes, so no sender ever writes to a closed descriptor.
  queue_->close();
}

LoopProxy LinuxEventLoop::create_proxy() { return LoopProxy(queue_); }

// Called under the queue's lock by whichever thread queued a message.
void LinuxEventLoop::wake() {
  if (wake_pending_.exchange(true)) return;
  const std::uint64_t one = 1;
  // Only EAGAIN can fail here (the counter is full), and then the loop is awake anyway.
  while (::write(wake_fd_.get(), &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

bool LinuxEventLoop::wait() {
  pollfd fds[2] = {{wake_fd_.get(), POLLIN, 0}, {-1, 0, 0}};
  int timeout_ms = -1;
  if (std::optional<SessionBus::Wait> bus = bus_.wait_for()) {
    fds[1] = bus->fd;
    timeout_ms = bus->timeout_ms;
  }
  if (::poll(fds, 2, timeout_ms) < 0) return errno == EINTR;
  if (fds[0].revents != 0) {
    // Empty the counter first, then let the next sender write again; a message queued in
    // between is found by the pop that follows every wait.
    std::uint64_t count = 0;
    while (::read(wake_fd_.get(), &count, sizeof(count)) < 0 && errno == EINTR) {
    }
    wake_pending_ = false;
  }
  return true;
}

// Runs the handler's start, then alternates the bus and one queued message at a time, and
// sleeps in poll when neither has anything.
bool LinuxEventLoop::run(LoopHandler& handler) {
  handler.on_loop_start();
  if (after_dispatch_) after_dispatch_();

  bool ok = true;
  while (!exit_requested_) {
    // The bus first, so that hosts are answered between our own messages.
    if (!bus_.dispatch()) {
      ok = false;
      break;
    }
    if (std::optional<LoopMessage> next = queue_->pop()) {
      handler.handle_message(std::move(*next));
      if (after_dispatch_) after_dispatch_();
      continue;
    }
    if (!wait()) {
      ok = false;
      break;
    }
  }
  queue_->close();
  return ok;
}

void LinuxEventLoop::request_exit() { exit_requested_ = true; }

}  // namespace quill::linux
