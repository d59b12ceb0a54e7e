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

bool is_batch_program(std::u16string_view path) {
  const std::size_t end = path.find_last_not_of(u". ");
  if (end == std::u16string_view::npos || end < 3) return false;
  const std::u16string_view extension = path.substr(end - 3, 4);
  // Only ASCII letters matter here, so ASCII case folding is the system's own.
  std::u16string lower;
  for (char16_t c : extension) lower.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
  return lower == u".bat" || lower == u".cmd";
}

// The interpreter reads the line that build_batch_command_line writes as `"script" "a" "b"`:
// its /s /c removes only the outer pair of quotes. Then, for each argument in its own quotes:
// - %NAME%, %0 to %9 and %* are replaced everywhere, inside quotes too: no '%'.
// - A carriage return is dropped, a line feed ends the command, a NUL ends the line: none of them.
// - A double quote switches quoting on and off and nothing escapes it (a backslash is a plain
//   character). With no quote inside, the whole value stays inside its own pair, where
//   & | < > ^ ( ) and the separators blank, tab, comma, semicolon and equals sign are plain
//   text, so nothing can run another command: no '"'.
// - '!' would be replaced under delayed expansion, which /v:off switches off whatever the
//   registry says: '!' is plain text.
// - The script gets the argument with its quotes as %1 and without them as %~1. A value that
//   ends in a backslash leaves `\"` at the end of %1, which a program handed %1 or %* reads by
//   the standard splitting rules as a literal quote, running the next arguments into this
//   one. Doubling the backslash would mend that but change %~1; no quoting serves both, so a
//   trailing backslash is refused too.
bool reaches_batch_unchanged(std::u16string_view argument) {
  if (!argument.empty() && argument.back() == u'\\') return false;
  return argument.find_first_of(std::u16string_view(u"\"%\r\n\0", 5)) == std::u16string_view::npos;
}

std::optional<std::u16string> build_batch_command_line(std::u16string_view interpreter, std::u16string_view script,
                                                       std::span<const std::u16string> arguments) {
  try {
    std::u16string line;
    append_quoted_argument(line, interpreter);
    // The command after /c: the outer quotes, the script in its quotes, a blank and quotes
    // around each argument.
    std::size_t command = 2 + script.size() + 2;
    for (const std::u16string& argument : arguments) {
      if (command > MAX_BATCH_COMMAND) break;
      command += argument.size() + 3;
    }
    // Before it a blank, the switches and a blank; after it the terminating zero.
    const std::size_t length = line.size() + 1 + BATCH_SWITCHES.size() + 1 + command + 1;
    if (command > MAX_BATCH_COMMAND || length > MAX_COMMAND_LINE) return std::nullopt;
    line.reserve(length);
    line.append(u" ").append(BATCH_SWITCHES).append(u" \"\"").append(script).append(u"\"");
    for (const std::u16string& argument : arguments) line.append(u" \"").append(argument).append(u"\"");
    line.push_back(u'"');
    return line;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quill
