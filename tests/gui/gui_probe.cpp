// A small Windows-side helper for the GUI tests:
//   gui_probe tooltip          prints the text of each visible tooltip window, one a line (UTF-8)
//   gui_probe taskbar-created  broadcasts "TaskbarCreated", as the shell does when it restarts
//   gui_probe remove-icon      deletes the running tray's icon from the notification area, as a
//                              restarted shell would have lost it
//   gui_probe has-icon         exit status 0 when the notification area holds the tray's icon

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

namespace {

void write_out(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

BOOL CALLBACK print_tooltip(HWND window, LPARAM) {
  wchar_t class_name[64] = {};
  ::GetClassNameW(window, class_name, 64);
  if (std::wstring(class_name) != L"tooltips_class32" || !::IsWindowVisible(window)) return TRUE;
  std::vector<wchar_t> text(1024, L'\0');
  LRESULT length = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  write_out(utf8(std::wstring(text.data(), static_cast<std::size_t>(length))) + "\n");
  return TRUE;
}

// The tray program's icon as the notification area knows it: its hidden window (the class
// name the tray registers) and the icon id it uses. Nothing when no tray window runs.
std::optional<NOTIFYICONDATAW> tray_icon_data() {
  HWND window = ::FindWindowW(L"QuillmereTrayHiddenWindow", nullptr);
  if (window == nullptr) return std::nullopt;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = 1;
  return data;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"tooltip") {
    ::EnumWindows(print_tooltip, 0);
    return 0;
  }
  if (command == L"taskbar-created") {
    UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return ::PostMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 1;
  }
  if (command == L"remove-icon" || command == L"has-icon") {
    std::optional<NOTIFYICONDATAW> data = tray_icon_data();
    if (!data) {
      write_out("gui_probe: no tray window\n");
      return 2;
    }
    // A modification that changes nothing succeeds only for an icon the shell holds.
    return ::Shell_NotifyIconW(command == L"remove-icon" ? NIM_DELETE : NIM_MODIFY, &*data) ? 0 : 1;
  }
  write_out("usage: gui_probe tooltip | taskbar-created | remove-icon | has-icon\n");
  return 2;
}
