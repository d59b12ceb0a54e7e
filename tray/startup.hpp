#pragma once
// Process entry of the tray program: identity check, instance guard and the smoke switch.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tray/platform.hpp"

namespace quill {

inline constexpr std::string_view IDENTITY_VARIABLE = "QUILLMERE_TRAY_INSTANCE_ID";
inline constexpr std::string_view GUARD_NAME_PREFIX = "Local\\Quillmere.Tray.";
inline constexpr std::string_view IDENTITY_MESSAGE =
    "Start the native tray through the Quillmere controller; its local instance identity is missing or invalid\n";
inline constexpr std::string_view SMOKE_SWITCH = "--smoke";

// Exactly 64 lower-case hexadecimal digits; nothing trimmed or converted.
bool is_valid_identity(std::optional<std::string_view> identity);

// True when one argument, the program name included, is exactly "--smoke".
bool has_smoke_switch(const std::vector<std::string>& arguments);

// Runs the tray program and gives its exit status. identity is absent when the variable is
// missing or not valid Unicode; arguments are the whole argument vector in UTF-8.
int run_tray_program(Platform& platform, std::optional<std::string_view> identity,
                     const std::vector<std::string>& arguments);

}  // namespace quill
