#pragma once
// The popup menu: built from a state's menu list, kept in step with later states, and
// resolving chosen items back to their entries.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/platform.hpp"
#include "tray/protocol/messages.hpp"

namespace quill {

// The menu that is attached to the icon, as the controller keeps it. Members are declared
// so that they are destroyed in the order items, submenus, shape.
struct MenuState {
  std::vector<std::string> menu_shape;
  std::map<std::string, std::shared_ptr<Submenu>> submenus_by_id;
  std::map<std::string, std::shared_ptr<MenuItem>> items_by_id;
};

// The shape of a menu list: "id:separator:children" for every entry in walk order.
std::vector<std::string> menu_shape_of(const std::vector<MenuEntry>& entries);

// Brings the attached menu in line with entries: unchanged, rebuilt, or retained (with its
// line on standard error) when the build fails or there is no icon yet; then updates texts
// and enabled states in place.
void apply_menu(MenuState& menu, MenuFacility& facility, TrayIcon* icon, const std::vector<MenuEntry>& entries);

// The enabled entry with a non-empty action whose attached item has this native id.
const MenuEntry* find_activated_entry(const MenuState& menu, const std::optional<TrayState>& stored_state,
                                      std::string_view native_id);

// The native id of the normal item built for an entry id.
std::optional<std::string> native_id_of(const MenuState& menu, std::string_view entry_id);

}  // namespace quill
