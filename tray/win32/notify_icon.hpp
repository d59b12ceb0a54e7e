#pragma once
// The notification-area icon facility on Shell_NotifyIconW.

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "tray/platform.hpp"
#include "tray/win32/hidden_window.hpp"
#include "tray/win32/popup_menu.hpp"

namespace quill::win32 {

// Longest tooltip that NOTIFYICONDATAW holds, in UTF-16 units (plus the terminating NUL).
inline constexpr std::size_t TOOLTIP_UNITS = 127;

// How many times the icons of this process have called Shell_NotifyIconW (main thread).
std::size_t shell_notify_calls();

class Win32IconFacility : public IconFacility {
 public:
  explicit Win32IconFacility(Win32MenuFacility& menus) : menus_(menus) {}

  Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int width, int height) override;
  Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view tooltip, IconImagePtr image) override;

 private:
  Win32MenuFacility& menus_;
};

}  // namespace quill::win32
