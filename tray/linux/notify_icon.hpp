#pragma once
// The notification-area icon facility: a StatusNotifierItem on the session bus.

#include <memory>

#include "tray/linux/popup_menu.hpp"
#include "tray/linux/session_bus.hpp"
#include "tray/platform.hpp"

namespace quill::linux {

// Where the item and its menu live on our connection, and the names they are known by.
inline constexpr const char* ITEM_PATH = "/StatusNotifierItem";
inline constexpr const char* MENU_PATH = "/MenuBar";
inline constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
inline constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
inline constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
inline constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";

class LinuxIconFacility : public IconFacility {
 public:
  LinuxIconFacility(SessionBus& bus, LinuxMenuFacility& menus) : bus_(bus), menus_(menus) {}

  Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int width, int height) override;
  // Connects to the session bus if need be, exports the item and its menu and registers
  // the item with the watcher. The click settings are the host's business on Linux: it
  // opens the menu that the item exports.
  Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view tooltip, IconImagePtr image) override;

 private:
  SessionBus& bus_;
  LinuxMenuFacility& menus_;
};

}  // namespace quill::linux
