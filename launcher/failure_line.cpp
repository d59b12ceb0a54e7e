#include "launcher/failure_line.hpp"

namespace quill {

std::string format_failure_line(std::string_view message, std::uint32_t code, const FailureLineForm& form) {
  std::string line = "launcher: ";
  line += message;
  line += " (";
  line += form.code_name;
  line += ' ';
  line += std::to_string(code);
  line += ')';
  line += form.line_end;
  if (line.size() >= MAX_FAILURE_LINE) return {};
  return line;
}

}  // namespace quill
