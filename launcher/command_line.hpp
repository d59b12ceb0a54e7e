#pragma once
// The child's command line: every argument quoted so that it reads back unchanged.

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

}  // namespace quill
