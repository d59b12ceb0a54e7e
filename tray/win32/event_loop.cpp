#include "tray/win32/event_loop.hpp"

#include "common/win32/text.hpp"

namespace quill::win32 {
namespace {

constexpr UINT WM_QUILL_WAKE = WM_APP + 1;

}  // namespace

Result<std::unique_ptr<EventLoop>> Win32EventLoop::create() {
  std::unique_ptr<Win32EventLoop> loop(new Win32EventLoop());
  if (!loop->window_.valid()) return PlatformError{system_message(::GetLastError())};
  return std::unique_ptr<EventLoop>(std::move(loop));
}

Win32EventLoop::Win32EventLoop()
    : queue_(std::make_shared<MessageQueue>([this] { wake(); })),
      window_([this](UINT message, WPARAM, LPARAM) { return on_window_message(message); }) {}

Win32EventLoop::~Win32EventLoop() {
  // Closed before the window goes, so no sender ever posts to a dead window.
  queue_->close();
}

LoopProxy Win32EventLoop::create_proxy() { return LoopProxy(queue_); }

// Called under the queue's lock by whichever thread queued a message.
void Win32EventLoop::wake() {
  if (!wake_pending_.exchange(true)) ::PostMessageW(window_.handle(), WM_QUILL_WAKE, 0, 0);
}

std::optional<LRESULT> Win32EventLoop::on_window_message(UINT message) {
  if (message != WM_QUILL_WAKE) return std::nullopt;
  wake_pending_ = false;
  if (handler_ == nullptr || exit_requested_) return 0;
  if (std::optional<LoopMessage> next = queue_->pop()) {
    handler_->handle_message(std::move(*next));
    // Let the system's own messages in before the next one of ours.
    if (!exit_requested_) wake();
  }
  return 0;
}

bool Win32EventLoop::run(LoopHandler& handler) {
  handler_ = &handler;
  handler.on_loop_start();
  // Messages queued before the loop started are waiting for a wake.
  if (!exit_requested_) wake();

  bool ok = true;
  MSG msg;
  while (!exit_requested_) {
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) {
      ok = false;
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  handler_ = nullptr;
  queue_->close();
  return ok;
}

void Win32EventLoop::request_exit() {
  exit_requested_ = true;
  ::PostQuitMessage(0);
}

}  // namespace quill::win32
