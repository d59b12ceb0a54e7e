#include "tray/protocol/decode_line.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "tray/protocol/json_line.hpp"
#include "tray/protocol/validation.hpp"

namespace quill {

DecodedLine decode_input_line(std::string_view line, bool smoke_mode) {
  try {
    std::optional<nlohmann::json> value = parse_json_line(line);
    if (!value) return Rejection{};
    if (smoke_mode && value->is_object()) {
      auto command = value->find("exerciseMenu");
      if (command != value->end() && command->is_string()) {
        return ExerciseMenu{command->get<std::string>()};
      }
    }
    std::optional<TrayState> state = parse_tray_state(*value);
    if (!state || !validate_state(*state)) return Rejection{};
    return std::move(*state);
  } catch (const std::exception&) {
    // Only running out of memory can get here; the line is refused like any bad one.
    return Rejection{};
  }
}

}  // namespace quill
