#pragma once
// The input reader: standard input framed into lines, which become loop messages or
// "protocol-error" events.

#include "tray/loop_message.hpp"
#include "tray/streams.hpp"

namespace quill {

// Failed reads in a row, with no byte read between them, after which input counts as
// ended: an error that comes back on every read must not keep the reader busy for ever.
inline constexpr int MAX_READ_ERRORS_IN_A_ROW = 8;

// Body of the input reader thread: reads input until it ends, then posts InputClosed.
// Every failed read is answered with "protocol-error" and drops the part of the line read
// before it; MAX_READ_ERRORS_IN_A_ROW of them in a row end the input.
void run_input_reader(InputStream& input, LoopProxy proxy, bool smoke_mode);

}  // namespace quill
