#include "tray/win32/platform.hpp"

#include "common/win32/handles.hpp"
#include "common/win32/text.hpp"
#include "tray/detached_thread.hpp"
#include "tray/win32/event_loop.hpp"
#include "tray/win32/notify_icon.hpp"
#include "tray/win32/popup_menu.hpp"
#include "tray/win32/streams.hpp"

namespace quill::win32 {
namespace {

// The named mutex held for the life of the process.
class MutexGuard : public InstanceGuard {
 public:
  explicit MutexGuard(unique_handle mutex) : mutex_(std::move(mutex)) {}

 private:
  unique_handle mutex_;
};

class Win32Platform : public Platform {
 public:
  GuardOutcome acquire_instance_guard(std::string_view name) override {
    std::wstring wide = to_utf16_replacing(name);
    unique_handle mutex(::CreateMutexW(nullptr, FALSE, wide.c_str()));
    DWORD error = ::GetLastError();
    if (!mutex) return GuardFailed{error, system_message(error)};
    if (error == ERROR_ALREADY_EXISTS) return GuardDuplicate{};
    return GuardTaken{std::make_unique<MutexGuard>(std::move(mutex))};
  }

  Result<std::unique_ptr<EventLoop>> create_event_loop() override { return Win32EventLoop::create(); }

  IconFacility& icons() override { return icons_; }
  MenuFacility& menus() override { return menus_; }

  void set_menu_activation_handler(std::function<void(std::string)> handler) override {
    menus_.set_activation_handler(std::move(handler));
  }

  void allow_set_foreground_window_any() override { ::AllowSetForegroundWindow(ASFW_ANY); }

  InputStream& standard_input() override { return input_; }

  std::optional<PlatformError> spawn_thread(std::function<void()> body) override {
    return start_detached_thread(std::move(body));
  }

 private:
  HandleInput input_;
  Win32MenuFacility menus_;
  Win32IconFacility icons_{menus_};
};

}  // namespace

std::unique_ptr<Platform> create_platform() { return std::make_unique<Win32Platform>(); }

}  // namespace quill::win32
