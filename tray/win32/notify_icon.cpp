#include "tray/win32/notify_icon.hpp"

#include "common/win32/text.hpp"
#include "tray/win32/icon_image.hpp"

namespace quill::win32 {
namespace {

constexpr UINT WM_QUILL_NOTIFY = WM_APP + 2;
constexpr UINT ICON_ID = 1;

std::size_t shell_calls = 0;

// Shell_NotifyIconW, counted.
bool notify(DWORD message, NOTIFYICONDATAW& data) {
  ++shell_calls;
  return ::Shell_NotifyIconW(message, &data) != FALSE;
}

HICON handle_of(const IconImagePtr& image) {
  auto* win32 = dynamic_cast<const Win32IconImage*>(image.get());
  return win32 != nullptr ? win32->handle() : nullptr;
}

// One icon in the notification area, with the hidden window that receives its clicks.
class Win32TrayIcon final : public TrayIcon {
 public:
  Win32TrayIcon(Win32MenuFacility& menus, std::string_view tooltip, IconImagePtr image)
      : menus_(menus),
        tooltip_(cut_utf16(to_utf16_replacing(tooltip), TOOLTIP_UNITS)),
        image_(std::move(image)),
        taskbar_created_(::RegisterWindowMessageW(L"TaskbarCreated")),
        window_([this](UINT message, WPARAM wparam, LPARAM lparam) { return on_message(message, wparam, lparam); }) {}

  ~Win32TrayIcon() override {
    if (!added_) return;
    NOTIFYICONDATAW data = base_data();
    notify(NIM_DELETE, data);
  }

  // Adds the icon; an error text when the window or the icon cannot be made.
  std::optional<std::string> add() {
    if (!window_.valid()) return "cannot create the icon's window: " + system_message(::GetLastError());
    // Let the shell's restart broadcast through even when we run elevated.
    ::ChangeWindowMessageFilterEx(window_.handle(), taskbar_created_, MSGFLT_ALLOW, nullptr);
    if (!show(NIM_ADD)) return "the notification area refused the icon (Shell_NotifyIconW NIM_ADD)";
    added_ = true;
    return std::nullopt;
  }

  // The shell is asked only when the tooltip it shows would change.
  void set_tooltip(std::string_view text) override {
    std::wstring tooltip = cut_utf16(to_utf16_replacing(text), TOOLTIP_UNITS);
    if (tooltip_shown_ && tooltip == tooltip_) return;
    tooltip_ = std::move(tooltip);
    NOTIFYICONDATAW data = base_data();
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    copy_tooltip(data);
    tooltip_shown_ = notify(NIM_MODIFY, data);
  }

  // The shell is asked only when the image it shows would change.
  void set_image(IconImagePtr image) override {
    if (image_shown_ && handle_of(image) == handle_of(image_)) return;
    image_ = std::move(image);
    NOTIFYICONDATAW data = base_data();
    data.uFlags = NIF_ICON;
    data.hIcon = handle_of(image_);
    image_shown_ = notify(NIM_MODIFY, data);
  }

  void attach_menu(std::shared_ptr<PopupMenu> menu) override {
    menu_ = std::dynamic_pointer_cast<Win32PopupMenu>(std::move(menu));
  }

 private:
  NOTIFYICONDATAW base_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_.handle();
    data.uID = ICON_ID;
    return data;
  }

  void copy_tooltip(NOTIFYICONDATAW& data) const {
    tooltip_.copy(data.szTip, TOOLTIP_UNITS);
    data.szTip[std::min(tooltip_.size(), TOOLTIP_UNITS)] = L'\0';
  }

  // Adds (or, when it still exists, modifies) the icon with everything it holds.
  bool show(DWORD how) {
    NOTIFYICONDATAW data = base_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = WM_QUILL_NOTIFY;
    data.hIcon = handle_of(image_);
    copy_tooltip(data);
    if (!notify(how, data)) return false;
    tooltip_shown_ = image_shown_ = true;
    data.uVersion = NOTIFYICON_VERSION_4;
    notify(NIM_SETVERSION, data);
    return true;
  }

  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == taskbar_created_ && taskbar_created_ != 0) {
      // The notification area was created anew: put the icon back.
      if (added_ && !show(NIM_ADD)) show(NIM_MODIFY);
      return 0;
    }
    if (message != WM_QUILL_NOTIFY) return std::nullopt;

    // With NOTIFYICON_VERSION_4 the event is in the low word of lparam and the anchor
    // point in wparam.
    UINT event = LOWORD(lparam);
    POINT anchor{static_cast<short>(LOWORD(wparam)), static_cast<short>(HIWORD(wparam))};
    switch (event) {
      case NIN_SELECT:  // left button released
        open_menu(pointer());
        break;
      case WM_CONTEXTMENU:  // right button released, or the context-menu key
        open_menu(pointer());
        break;
      case NIN_KEYSELECT: {  // Enter or Space on the focused icon; Enter may report twice
        LONG time = ::GetMessageTime();
        if (time != last_key_select_) open_menu(anchor);
        last_key_select_ = time;
        break;
      }
      default:
        break;
    }
    return 0;
  }

  static POINT pointer() {
    POINT at{};
    ::GetCursorPos(&at);
    return at;
  }

  void open_menu(POINT at) {
    if (tracking_ || !menu_) return;
    // Held for the whole tracking, even if a new state replaces the menu meanwhile.
    std::shared_ptr<Win32PopupMenu> menu = menu_;
    tracking_ = true;
    // Without the foreground the menu would not close on a click outside it.
    ::SetForegroundWindow(window_.handle());
    BOOL command = ::TrackPopupMenuEx(menu->handle(),
                                      TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                      at.x, at.y, window_.handle(), nullptr);
    // A harmless message to our own window once the tracking ends forces the task switch
    // that a notification icon's menu needs: without it the next time the menu is opened it
    // appears and at once disappears (the documented remedy for such menus).
    ::PostMessageW(window_.handle(), WM_NULL, 0, 0);
    tracking_ = false;
    menus_.activate(static_cast<UINT>(command));
  }

  Win32MenuFacility& menus_;
  std::wstring tooltip_;
  IconImagePtr image_;
  std::shared_ptr<Win32PopupMenu> menu_;
  UINT taskbar_created_;
  bool added_ = false;
  // Whether the shell shows tooltip_ and image_: the last call that set them succeeded.
  bool tooltip_shown_ = false;
  bool image_shown_ = false;
  bool tracking_ = false;
  LONG last_key_select_ = -1;
  HiddenWindow window_;
};

}  // namespace

std::size_t shell_notify_calls() { return shell_calls; }

Result<IconImagePtr> Win32IconFacility::make_image(std::vector<std::uint8_t> rgba, int width, int height) {
  return make_icon_image(std::move(rgba), width, height);
}

Result<std::unique_ptr<TrayIcon>> Win32IconFacility::create_icon(std::string_view tooltip, IconImagePtr image) {
  auto icon = std::make_unique<Win32TrayIcon>(menus_, tooltip, std::move(image));
  if (std::optional<std::string> error = icon->add()) return PlatformError{*error};
  return std::unique_ptr<TrayIcon>(std::move(icon));
}

}  // namespace quill::win32
