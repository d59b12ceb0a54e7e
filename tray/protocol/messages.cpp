#include "tray/protocol/messages.hpp"

#include <cstddef>
#include <utility>

#include <nlohmann/json.hpp>

namespace quill {
namespace {

using nlohmann::json;

// Copies a string value into field; false for any other kind of value, null included.
bool read_string(const json& value, std::string& field) {
  const auto* text = value.get_ptr<const json::string_t*>();
  if (text == nullptr) return false;
  field = *text;
  return true;
}

// Copies a boolean value into field; false for any other kind of value.
bool read_bool(const json& value, bool& field) {
  const auto* flag = value.get_ptr<const json::boolean_t*>();
  if (flag == nullptr) return false;
  field = *flag;
  return true;
}

std::optional<MenuEntry> read_entry(const json& value, int level);

// Reads an array of entries that sits at the given nesting level; false when the value is
// no array or any element is rejected.
bool read_entries(const json& value, std::vector<MenuEntry>& field, int level) {
  const auto* elements = value.get_ptr<const json::array_t*>();
  if (elements == nullptr) return false;
  std::vector<MenuEntry> entries;
  entries.reserve(elements->size());
  for (const json& element : *elements) {
    std::optional<MenuEntry> entry = read_entry(element, level + 1);
    if (!entry) return false;
    entries.push_back(std::move(*entry));
  }
  field = std::move(entries);
  return true;
}

// MenuEntry fields in declared order, which is also their position in the array form.
constexpr std::array<std::string_view, 6> ENTRY_FIELDS{"id", "text", "enabled", "action", "separator", "children"};
constexpr std::size_t ENTRY_REQUIRED = 3;

// Reads field number index of an entry from value; false on a wrong type.
bool read_entry_field(MenuEntry& entry, std::size_t index, const json& value, int level) {
  switch (index) {
    case 0: return read_string(value, entry.id);
    case 1: return read_string(value, entry.text);
    case 2: return read_bool(value, entry.enabled);
    case 3: return read_string(value, entry.action);
    case 4: return read_bool(value, entry.separator);
    default: return read_entries(value, entry.children, level + 1);
  }
}

// Reads one entry whose value sits at the given nesting level (1 for the outermost).
// A value parsed from one line never nests past MAX_JSON_DEPTH; the level check only
// keeps the recursion bounded for values built some other way.
std::optional<MenuEntry> read_entry(const json& value, int level) {
  if (level > MAX_JSON_DEPTH) return std::nullopt;
  MenuEntry entry;
  if (const auto* members = value.get_ptr<const json::object_t*>()) {
    for (std::size_t i = 0; i < ENTRY_FIELDS.size(); ++i) {
      auto found = members->find(ENTRY_FIELDS[i]);
      if (found == members->end()) {
        if (i < ENTRY_REQUIRED) return std::nullopt;
        continue;
      }
      if (!read_entry_field(entry, i, found->second, level)) return std::nullopt;
    }
    return entry;
  }
  if (const auto* elements = value.get_ptr<const json::array_t*>()) {
    if (elements->size() < ENTRY_REQUIRED || elements->size() > ENTRY_FIELDS.size()) return std::nullopt;
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (!read_entry_field(entry, i, (*elements)[i], level)) return std::nullopt;
    }
    return entry;
  }
  return std::nullopt;
}

// TrayState fields in declared order; all of them are required.
constexpr std::array<std::string_view, 4> STATE_FIELDS{"status", "iconStatus", "tooltip", "menu"};

// Reads field number index of a state from value; false on a wrong type.
bool read_state_field(TrayState& state, std::size_t index, const json& value) {
  switch (index) {
    case 0: return read_string(value, state.status);
    case 1: return read_string(value, state.icon_status);
    case 2: return read_string(value, state.tooltip);
    default: return read_entries(value, state.menu, 2);
  }
}

}  // namespace

std::optional<TrayState> parse_tray_state(const nlohmann::json& value) {
  TrayState state;
  if (const auto* members = value.get_ptr<const json::object_t*>()) {
    for (std::size_t i = 0; i < STATE_FIELDS.size(); ++i) {
      auto found = members->find(STATE_FIELDS[i]);
      if (found == members->end() || !read_state_field(state, i, found->second)) return std::nullopt;
    }
    return state;
  }
  if (const auto* elements = value.get_ptr<const json::array_t*>()) {
    if (elements->size() != STATE_FIELDS.size()) return std::nullopt;
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (!read_state_field(state, i, (*elements)[i])) return std::nullopt;
    }
    return state;
  }
  return std::nullopt;
}

std::optional<MenuEntry> parse_menu_entry(const nlohmann::json& value) { return read_entry(value, 1); }

}  // namespace quill
