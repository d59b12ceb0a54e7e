#pragma once
// One inbound line read as exactly one JSON value.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill {

// Parses a line (without its line ending) holding one JSON value with only spaces, tabs
// and carriage returns around it; nothing when it is not valid JSON, starts with a
// byte-order mark or nests deeper than MAX_JSON_DEPTH. Of duplicate keys the last counts.
std::optional<nlohmann::json> parse_json_line(std::string_view line);

}  // namespace quill
