#pragma once
// Shortening texts for display.

#include <cstddef>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::size_t MENU_TEXT_LIMIT = 64;
inline constexpr std::size_t TOOLTIP_LIMIT = 110;

// At most limit code points: longer texts keep limit - 1 of them and end with "…".
std::string fit_text(std::string_view text, std::size_t limit);

}  // namespace quill
