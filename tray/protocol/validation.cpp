#include "tray/protocol/validation.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quill {
namespace {

// True when word is one of STATUS_WORDS, byte for byte.
bool is_status_word(std::string_view word) {
  return std::find(STATUS_WORDS.begin(), STATUS_WORDS.end(), word) != STATUS_WORDS.end();
}

// Top-level entries plus their children.
std::size_t count_entries(const std::vector<MenuEntry>& menu) {
  std::size_t count = menu.size();
  for (const MenuEntry& entry : menu) count += entry.children.size();
  return count;
}

// A submenu entry is no separator, reports no action and has no grandchildren.
bool submenus_are_well_formed(const std::vector<MenuEntry>& menu) {
  for (const MenuEntry& entry : menu) {
    if (entry.children.empty()) continue;
    if (entry.separator || !entry.action.empty()) return false;
    for (const MenuEntry& child : entry.children) {
      if (!child.children.empty()) return false;
    }
  }
  return true;
}

// Every id, children right after their parent, is 1 to MAX_ID_BYTES bytes and unseen so far.
// At most MAX_MENU_ENTRIES ids get here, so a linear search is all it takes.
bool ids_are_valid_and_unique(const std::vector<MenuEntry>& menu) {
  std::vector<std::string_view> seen;
  seen.reserve(MAX_MENU_ENTRIES);
  auto admit = [&seen](const MenuEntry& entry) {
    if (entry.id.empty() || entry.id.size() > MAX_ID_BYTES) return false;
    if (std::find(seen.begin(), seen.end(), std::string_view(entry.id)) != seen.end()) return false;
    seen.push_back(entry.id);
    return true;
  };
  for (const MenuEntry& entry : menu) {
    if (!admit(entry)) return false;
    for (const MenuEntry& child : entry.children) {
      if (!admit(child)) return false;
    }
  }
  return true;
}

}  // namespace

bool validate_state(const TrayState& state) {
  return is_status_word(state.status) && is_status_word(state.icon_status) && !state.menu.empty() &&
         state.menu.size() <= MAX_TOP_LEVEL_ENTRIES && count_entries(state.menu) <= MAX_MENU_ENTRIES &&
         submenus_are_well_formed(state.menu) && ids_are_valid_and_unique(state.menu);
}

}  // namespace quill
