#pragma once
// One inbound line decoded: a state to show, smoke mode's menu exercise, or a rejection.

#include <string_view>
#include <variant>

#include "tray/protocol/messages.hpp"

namespace quill {

// A line that is not accepted; the reason is never reported.
struct Rejection {
  bool operator==(const Rejection&) const = default;
};

using DecodedLine = std::variant<Rejection, ExerciseMenu, TrayState>;

// Decodes one line (without its line ending): parse, recognise, read and validate.
DecodedLine decode_input_line(std::string_view line, bool smoke_mode);

}  // namespace quill
