#include "launcher/command_line.hpp"

#include <new>

namespace quill {

std::size_t estimate_command_line_length(std::u16string_view program, std::span<const std::u16string> arguments) {
  // Every character may double (a run of backslashes before a quote or at the end);
  // add the two quotes, a blank before each argument and the terminating zero.
  std::size_t estimate = 2 * program.size() + 3;
  for (const std::u16string& argument : arguments) {
    if (estimate > MAX_COMMAND_LINE) break;
    estimate += 2 * argument.size() + 4;
  }
  return estimate;
}

void append_quoted_argument(std::u16string& line, std::u16string_view argument) {
  std::size_t backslashes = 0;
  line.push_back(u'"');
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    line.push_back(c);
    backslashes = 0;
  }
  line.append(2 * backslashes, u'\\');
  line.push_back(u'"');
}

std::optional<std::u16string> build_child_command_line(std::u16string_view program,
                                                       std::span<const std::u16string> arguments) {
  const std::size_t estimate = estimate_command_line_length(program, arguments);
  if (estimate > MAX_COMMAND_LINE) return std::nullopt;
  std::u16string line;
  try {
    line.reserve(estimate);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Within the reserved room nothing below allocates.
  append_quoted_argument(line, program);
  for (const std::u16string& argument : arguments) {
    line.push_back(u' ');
    append_quoted_argument(line, argument);
  }
  return line;
}

}  // namespace quill
