#include "tray/protocol/json_line.hpp"

#include "tray/protocol/messages.hpp"

namespace quill {
namespace {

// Turns away what the JSON parser itself would let through: a NUL byte (which it reads
// as the end of the input), a line feed (which it takes for whitespace) and nesting past
// MAX_JSON_DEPTH (so a deep line never reaches the parser at all). Brackets inside
// strings do not count; anything else that is malformed is left to the parser.
bool passes_framing_scan(std::string_view line) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : line) {
    if (c == '\0' || c == '\n') return false;
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > MAX_JSON_DEPTH) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> parse_json_line(std::string_view line) {
  // The parser would skip a byte-order mark; here it is just an invalid first byte.
  if (line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!passes_framing_scan(line)) return std::nullopt;
  // Without exceptions a failed parse gives a discarded value. Comments stay refused, and
  // numbers beyond the range of a double are refused by the parser too.
  nlohmann::json value = nlohmann::json::parse(line.data(), line.data() + line.size(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace quill
