#pragma once
// The inbound control messages: a TrayState with its menu entries, as read from JSON, and
// smoke mode's menu exercise.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quill {

// The words allowed in `status` and `iconStatus`, matched byte for byte.
inline constexpr std::array<std::string_view, 5> STATUS_WORDS{"busy", "ready", "partial", "stopped", "suspended"};

// Longest inbound line, in bytes, without its line ending.
inline constexpr std::size_t MAX_LINE_BYTES = 65536;

// Deepest nesting of arrays and objects in one line; the outermost counts as level 1.
inline constexpr int MAX_JSON_DEPTH = 127;

struct MenuEntry {
  std::string id;
  std::string text;
  bool enabled = false;
  std::string action;
  bool separator = false;
  std::vector<MenuEntry> children;

  bool operator==(const MenuEntry&) const = default;
};

struct TrayState {
  std::string status;
  std::string icon_status;
  std::string tooltip;
  std::vector<MenuEntry> menu;

  bool operator==(const TrayState&) const = default;
};

// Smoke mode's request: choose the item built for this entry id as if clicked.
struct ExerciseMenu {
  std::string entry_id;

  bool operator==(const ExerciseMenu&) const = default;
};

// Reads a TrayState from its object or array form; nothing on any rejection.
std::optional<TrayState> parse_tray_state(const nlohmann::json& value);

// Reads one MenuEntry (and its children) from its object or array form; nothing on any rejection.
std::optional<MenuEntry> parse_menu_entry(const nlohmann::json& value);

}  // namespace quill
