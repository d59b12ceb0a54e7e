#include "tray/win32/hidden_window.hpp"

#include <exception>
#include <utility>

#include "tray/diagnostics.hpp"

namespace quill::win32 {
namespace {

constexpr wchar_t CLASS_NAME[] = L"QuillmereTrayHiddenWindow";

// Registers the window class once per process.
bool register_class() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = CLASS_NAME;
    return ::RegisterClassExW(&window_class) != 0;
  }();
  return registered;
}

}  // namespace

HiddenWindow::HiddenWindow(Handler handler) : handler_(std::move(handler)) {
  if (!register_class()) return;
  // WS_EX_TOOLWINDOW keeps it off the taskbar should anything ever show it.
  window_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, CLASS_NAME, L"Quillmere tray", WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr));
  if (!window_) return;
  ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HiddenWindow::procedure));
}

LRESULT CALLBACK HiddenWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<HiddenWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && message != WM_NCDESTROY && self->handler_) {
    // Nothing may unwind through the system's dispatch.
    try {
      if (std::optional<LRESULT> result = self->handler_(message, wparam, lparam)) return *result;
    } catch (const std::exception& e) {
      fatal_error("handle window message", e.what());
    } catch (...) {
      fatal_error("handle window message", "unknown exception");
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace quill::win32
