#include "tray/linux/platform.hpp"

#include <unistd.h>

#include "tray/detached_thread.hpp"
#include "tray/linux/event_loop.hpp"
#include "tray/linux/instance_guard.hpp"
#include "tray/linux/notify_icon.hpp"
#include "tray/linux/popup_menu.hpp"
#include "tray/linux/session_bus.hpp"
#include "tray/linux/streams.hpp"

namespace quill::linux {
namespace {

class LinuxPlatform : public Platform {
 public:
  GuardOutcome acquire_instance_guard(std::string_view name) override { return acquire_file_guard(name); }

  Result<std::unique_ptr<EventLoop>> create_event_loop() override {
    // After each handler call the menu's changes go out on the bus together.
    return LinuxEventLoop::create(bus_, [this] { menus_.flush(); });
  }

  IconFacility& icons() override { return icons_; }
  MenuFacility& menus() override { return menus_; }

  void set_menu_activation_handler(std::function<void(std::string)> handler) override {
    menus_.set_activation_handler(std::move(handler));
  }

  // No Linux counterpart: any process may raise its own windows.
  void allow_set_foreground_window_any() override {}

  InputStream& standard_input() override {
    // Never destroyed: the reader thread may still be reading while the process exits.
    static auto* input = new FdInput(STDIN_FILENO);
    return *input;
  }

  std::optional<PlatformError> spawn_thread(std::function<void()> body) override {
    return start_detached_thread(std::move(body));
  }

 private:
  // The bus outlives the icon and the menu that live on it.
  SessionBus bus_;
  LinuxMenuFacility menus_;
  LinuxIconFacility icons_{bus_, menus_};
};

}  // namespace

std::unique_ptr<Platform> create_platform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace quill::linux
