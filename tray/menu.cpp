#include "tray/menu.hpp"

#include <utility>

#include "tray/diagnostics.hpp"
#include "tray/fit_text.hpp"

namespace quill {
namespace {

constexpr std::string_view BUILD_FAILED_LINE = "Quillmere tray menu update failed; retaining the previous menu\n";
constexpr std::string_view NOT_READY_LINE = "Quillmere tray menu is not ready; retaining the previous menu\n";

// A top-level entry with children opens a submenu; separators never do.
bool is_submenu(const MenuEntry& entry) { return !entry.separator && !entry.children.empty(); }

// Calls visit for every entry in walk order: each top-level entry, then its children.
template <class Visit>
void walk(const std::vector<MenuEntry>& entries, Visit&& visit) {
  for (const MenuEntry& entry : entries) {
    visit(entry);
    for (const MenuEntry& child : entry.children) visit(child);
  }
}

// A menu being built, with the tables that become the controller's if it is attached.
struct Build {
  std::shared_ptr<PopupMenu> menu;
  std::map<std::string, std::shared_ptr<Submenu>> submenus_by_id;
  std::map<std::string, std::shared_ptr<MenuItem>> items_by_id;
  bool failed = false;
};

// Appends a normal item for entry to parent, recording it in the items table on success.
template <class Parent>
void add_item(Build& build, MenuFacility& facility, Parent& parent, const MenuEntry& entry) {
  std::shared_ptr<MenuItem> item = facility.create_item(fit_text(entry.text, MENU_TEXT_LIMIT), entry.enabled);
  if (parent.append(item)) {
    build.items_by_id[entry.id] = std::move(item);
  } else {
    build.failed = true;
  }
}

// Appends a separator to parent.
template <class Parent>
void add_separator(Build& build, MenuFacility& facility, Parent& parent) {
  if (!parent.append(facility.create_separator())) build.failed = true;
}

// Builds a complete new menu for entries; every entry is tried even after a failed append.
Build build_menu(MenuFacility& facility, const std::vector<MenuEntry>& entries) {
  Build build;
  build.menu = facility.create_menu();
  for (const MenuEntry& entry : entries) {
    if (entry.separator) {
      add_separator(build, facility, *build.menu);
    } else if (is_submenu(entry)) {
      std::shared_ptr<Submenu> submenu =
          facility.create_submenu(fit_text(entry.text, MENU_TEXT_LIMIT), entry.enabled);
      for (const MenuEntry& child : entry.children) {
        if (child.separator) {
          add_separator(build, facility, *submenu);
        } else {
          add_item(build, facility, *submenu, child);
        }
      }
      if (build.menu->append(submenu)) {
        build.submenus_by_id[entry.id] = std::move(submenu);
      } else {
        build.failed = true;
      }
    } else {
      add_item(build, facility, *build.menu, entry);
    }
  }
  return build;
}

// Carries texts and enabled states onto the items and submenus of the attached menu.
void update_in_place(MenuState& menu, const std::vector<MenuEntry>& entries) {
  walk(entries, [&](const MenuEntry& entry) {
    // A separator's text and enabled state mean nothing, even if a retained menu still
    // holds a normal item under its id.
    if (entry.separator) return;
    if (auto item = menu.items_by_id.find(entry.id); item != menu.items_by_id.end()) {
      item->second->set_text(fit_text(entry.text, MENU_TEXT_LIMIT));
      item->second->set_enabled(entry.enabled);
    }
    if (auto submenu = menu.submenus_by_id.find(entry.id); submenu != menu.submenus_by_id.end()) {
      submenu->second->set_text(fit_text(entry.text, MENU_TEXT_LIMIT));
      submenu->second->set_enabled(entry.enabled);
    }
  });
}

}  // namespace

std::vector<std::string> menu_shape_of(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> shape;
  walk(entries, [&](const MenuEntry& entry) {
    std::string text = entry.id;
    text.append(entry.separator ? ":true:" : ":false:").append(std::to_string(entry.children.size()));
    shape.push_back(std::move(text));
  });
  return shape;
}

void apply_menu(MenuState& menu, MenuFacility& facility, TrayIcon* icon, const std::vector<MenuEntry>& entries) {
  std::vector<std::string> shape = menu_shape_of(entries);
  if (shape != menu.menu_shape) {
    Build build = build_menu(facility, entries);
    if (build.failed) {
      write_diagnostic(BUILD_FAILED_LINE);
    } else if (icon == nullptr) {
      write_diagnostic(NOT_READY_LINE);
    } else {
      icon->attach_menu(std::move(build.menu));
      menu.items_by_id = std::move(build.items_by_id);
      menu.submenus_by_id = std::move(build.submenus_by_id);
      menu.menu_shape = std::move(shape);
    }
    // A retained menu's build, and the tables just replaced, are released here.
  }
  update_in_place(menu, entries);
}

const MenuEntry* find_activated_entry(const MenuState& menu, const std::optional<TrayState>& stored_state,
                                      std::string_view native_id) {
  if (!stored_state) return nullptr;
  auto matches = [&](const MenuEntry& entry) {
    // Separators and submenu entries never stand for a normal item of the state, even when
    // a retained menu still holds one under their id.
    if (!entry.enabled || entry.action.empty() || entry.separator || !entry.children.empty()) return false;
    auto item = menu.items_by_id.find(entry.id);
    return item != menu.items_by_id.end() && item->second->native_id() == native_id;
  };
  for (const MenuEntry& entry : stored_state->menu) {
    if (!entry.enabled) continue;
    if (matches(entry)) return &entry;
    for (const MenuEntry& child : entry.children) {
      if (matches(child)) return &child;
    }
  }
  return nullptr;
}

std::optional<std::string> native_id_of(const MenuState& menu, std::string_view entry_id) {
  auto item = menu.items_by_id.find(std::string(entry_id));
  if (item == menu.items_by_id.end()) return std::nullopt;
  return item->second->native_id();
}

}  // namespace quill
