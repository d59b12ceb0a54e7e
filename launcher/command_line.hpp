#pragma once
// The child's command line: every argument quoted so that it reads back unchanged, for a
// program of its own and for a batch program that the command interpreter runs.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill {

// The most 16-bit characters the child command line may take, its terminating zero included.
inline constexpr std::size_t MAX_COMMAND_LINE = 32766;

// Worst-case length of the quoted command line with its blanks and terminating zero (always odd).
// Stops counting once past MAX_COMMAND_LINE, so it never overflows.
std::size_t estimate_command_line_length(std::u16string_view program, std::span<const std::u16string> arguments);

// Appends the argument in double quotes, escaping quotes and the backslashes that precede them.
void append_quoted_argument(std::u16string& line, std::u16string_view argument);

// The program path and its arguments, quoted and joined by blanks; nothing when the estimate
// is over MAX_COMMAND_LINE or the memory cannot be had.
std::optional<std::u16string> build_child_command_line(std::u16string_view program,
                                                       std::span<const std::u16string> arguments);

// Whether Windows runs the program through its command interpreter: its extension is ".bat"
// or ".cmd" in any case, once trailing dots and blanks (which Windows drops from a path) are
// dropped.
bool is_batch_program(std::u16string_view path);

// Whether a batch program receives the text unchanged as one double-quoted argument (or the
// interpreter the script's path); see the rule in command_line.cpp.
bool reaches_batch_unchanged(std::u16string_view argument);

// The switches that fix how the interpreter reads the rest of its command line: no AutoRun
// commands, extensions on, delayed expansion off, and the first and last quote after /c removed.
inline constexpr std::u16string_view BATCH_SWITCHES = u"/d /e:on /v:off /s /c";

// The most characters the interpreter reads as the command after /c; what lies beyond is not
// run as written (it refuses the line, or under Wine runs nothing and reports success).
inline constexpr std::size_t MAX_BATCH_COMMAND = 8191;

// The interpreter's command line that runs script with the arguments: the interpreter quoted
// as argument 0, BATCH_SWITCHES, then in one pair of quotes the script and each argument in
// double quotes of their own. Every text must pass reaches_batch_unchanged. Nothing when the
// command after /c is longer than MAX_BATCH_COMMAND, the line with its terminating zero longer
// than MAX_COMMAND_LINE, or the memory cannot be had.
std::optional<std::u16string> build_batch_command_line(std::u16string_view interpreter, std::u16string_view script,
                                                       std::span<const std::u16string> arguments);

}  // namespace quill
