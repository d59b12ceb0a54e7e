#pragma once
// States that the benchmarks of this folder share: a day-to-day menu and one at every limit.

#include <algorithm>
#include <string>
#include <vector>

#include "tray/protocol/messages.hpp"

namespace quill::bench {

// An entry that opens nothing.
inline MenuEntry item(std::string id, std::string text, std::string action = {}) {
  return MenuEntry{std::move(id), std::move(text), true, std::move(action), false, {}};
}

// 8 entries: five items, a separator and a submenu of two; `variant` changes the texts only.
inline std::vector<MenuEntry> typical_menu(int variant = 0) {
  std::string suffix = variant == 0 ? "" : " (" + std::to_string(variant) + ")";
  MenuEntry more = item("more", "More" + suffix);
  more.children = {item("logs", "Show logs" + suffix, "logs"), item("about", "About Quillmere" + suffix, "about")};
  MenuEntry separator = item("sep", "");
  separator.separator = true;
  return {item("status", "Quillmere is running" + suffix), item("open", "Open Quillmere" + suffix, "open"),
          item("pause", "Pause syncing" + suffix, "pause"), more, separator, item("quit", "Quit" + suffix, "quit")};
}

// Another shape of the typical menu: the separator moved to the end.
inline std::vector<MenuEntry> typical_menu_reshaped() {
  std::vector<MenuEntry> menu = typical_menu();
  std::rotate(menu.begin() + 4, menu.begin() + 5, menu.end());
  return menu;
}

// 20 top-level entries and 12 children (32 in all), with texts longer than the menu limit.
inline std::vector<MenuEntry> full_menu(int variant = 0) {
  std::vector<MenuEntry> menu;
  int child = 0;
  for (int i = 0; i < 20; ++i) {
    std::string text = "Entry " + std::to_string(i) + " " + std::string(70, 'e') + std::to_string(variant);
    MenuEntry entry = item("entry-" + std::to_string(i), text, i % 4 == 0 ? "" : "act" + std::to_string(i));
    if (i % 4 == 0) {
      for (int k = 0; k < 3 && child < 12; ++k, ++child) {
        entry.children.push_back(item("child-" + std::to_string(child), "Child \xc3\xa9 " + std::to_string(child),
                                      "child" + std::to_string(child)));
      }
    }
    menu.push_back(std::move(entry));
  }
  return menu;
}

// Another shape of the full menu: the first entry becomes a separator.
inline std::vector<MenuEntry> full_menu_reshaped() {
  std::vector<MenuEntry> menu = full_menu();
  menu[1].separator = true;
  return menu;
}

// A whole state around a menu.
inline TrayState state_with(std::vector<MenuEntry> menu, std::string icon_status = "ready",
                            std::string tooltip = "Quillmere: all files up to date") {
  return TrayState{"ready", std::move(icon_status), std::move(tooltip), std::move(menu)};
}

}  // namespace quill::bench
