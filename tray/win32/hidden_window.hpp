#pragma once
// A top-level window that is never shown. Unlike a message-only window it receives
// broadcasts such as "TaskbarCreated".

#include <windows.h>

#include <functional>
#include <optional>

#include "common/win32/handles.hpp"

namespace quill::win32 {

class HiddenWindow {
 public:
  // Gives the result for a message, or nothing to let the default procedure handle it.
  using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM wparam, LPARAM lparam)>;

  // Creates the window; check valid() afterwards (GetLastError tells why not).
  explicit HiddenWindow(Handler handler);
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  bool valid() const { return static_cast<bool>(window_); }
  HWND handle() const { return window_.get(); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  Handler handler_;
  unique_hwnd window_;
};

}  // namespace quill::win32
