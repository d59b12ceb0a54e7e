#pragma once
// The input reader: standard input lines become loop messages or "protocol-error" events.

#include <string>
#include <string_view>
#include <variant>

#include "tray/loop_message.hpp"
#include "tray/protocol/messages.hpp"
#include "tray/streams.hpp"

namespace quill {

// Smoke mode's request to choose the item of an entry id.
struct ExerciseRequest {
  std::string entry_id;

  bool operator==(const ExerciseRequest&) const = default;
};

// A line that is not accepted; the reason is never reported.
struct Rejection {
  bool operator==(const Rejection&) const = default;
};

using DecodedLine = std::variant<Rejection, ExerciseRequest, TrayState>;

// Failed reads in a row, with no byte read between them, after which input counts as
// ended: an error that comes back on every read must not keep the reader busy for ever.
inline constexpr int MAX_READ_ERRORS_IN_A_ROW = 8;

// Decodes one line (without its line ending): parse, recognise, read and validate.
DecodedLine decode_input_line(std::string_view line, bool smoke_mode);

// Body of the input reader thread: reads input until it ends, then posts InputClosed.
// Every failed read is answered with "protocol-error" and drops the part of the line read
// before it; MAX_READ_ERRORS_IN_A_ROW of them in a row end the input.
void run_input_reader(InputStream& input, LoopProxy proxy, bool smoke_mode);

}  // namespace quill
