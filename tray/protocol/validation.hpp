#pragma once
// The rules a parsed TrayState must meet before it may be shown.

#include <cstddef>

#include "tray/protocol/messages.hpp"

namespace quill {

inline constexpr std::size_t MAX_TOP_LEVEL_ENTRIES = 20;
inline constexpr std::size_t MAX_MENU_ENTRIES = 32;
inline constexpr std::size_t MAX_ID_BYTES = 64;

// True when the state may be applied; false when it breaks any rule.
bool validate_state(const TrayState& state);

}  // namespace quill
