#pragma once
// Short builders for menu entries and states in the tests.

#include <string>
#include <utility>
#include <vector>

#include "tray/protocol/messages.hpp"

namespace quill::test {

// A normal item.
inline MenuEntry item(std::string id, std::string text, std::string action = "", bool enabled = true) {
  MenuEntry entry;
  entry.id = std::move(id);
  entry.text = std::move(text);
  entry.action = std::move(action);
  entry.enabled = enabled;
  return entry;
}

// A disabled normal item.
inline MenuEntry disabled(MenuEntry entry) {
  entry.enabled = false;
  return entry;
}

// A separator; its text is ignored.
inline MenuEntry separator(std::string id, std::string text = "") {
  MenuEntry entry = item(std::move(id), std::move(text));
  entry.separator = true;
  return entry;
}

// A submenu entry holding children.
inline MenuEntry submenu(std::string id, std::string text, std::vector<MenuEntry> children, bool enabled = true) {
  MenuEntry entry = item(std::move(id), std::move(text), "", enabled);
  entry.children = std::move(children);
  return entry;
}

// A whole state.
inline TrayState state(std::vector<MenuEntry> menu, std::string status = "ready", std::string icon_status = "ready",
                       std::string tooltip = "tip") {
  return TrayState{std::move(status), std::move(icon_status), std::move(tooltip), std::move(menu)};
}

// A menu with every kind of entry: items with and without actions, a disabled item, a
// separator, an open submenu with a separator and a disabled child, and a closed submenu.
inline std::vector<MenuEntry> full_menu() {
  return {
      item("settings", "Settings", "settings"),
      item("blank", "No action"),
      disabled(item("off", "Switched off", "off")),
      separator("sep-top", "not shown"),
      submenu("tools", "Tools",
              {item("logs", "Open logs", "logs"), separator("sep-tools"), disabled(item("quiet", "Quiet", "quiet"))}),
      submenu("closed", "Closed", {item("hidden", "Hidden", "hidden")}, false),
      item("quit", "Quit", "quit"),
  };
}

}  // namespace quill::test
