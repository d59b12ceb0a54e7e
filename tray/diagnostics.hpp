#pragma once
// Human-readable diagnostics on standard error, and fatal platform failures.

#include <functional>
#include <string_view>

#include "tray/streams.hpp"

namespace quill {

// Sets where diagnostics go; null discards them. Called once at start-up.
void set_diagnostic_output(OutputStream* output);

// Writes text to standard error as it stands (callers include the line feed).
void write_diagnostic(std::string_view text);

// Sets what ends the process after a fatal diagnostic. The platform terminates at once
// with a status that is neither 0 nor 1; the headless tests throw instead.
void set_fatal_terminator(std::function<void()> terminate);

// Writes "<step>: <description>" as a fatal diagnostic and ends the process at once.
[[noreturn]] void fatal_error(std::string_view step, std::string_view description);

}  // namespace quill
