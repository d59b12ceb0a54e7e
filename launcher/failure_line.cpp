#include "launcher/failure_line.hpp"

namespace quill {

std::u16string format_failure_line(std::u16string_view message, std::uint32_t code) {
  std::u16string line = u"launcher: ";
  line += message;
  line += u" (Win32 ";
  for (char c : std::to_string(code)) line.push_back(static_cast<char16_t>(c));
  line += u")\r\n";
  if (line.size() >= MAX_FAILURE_LINE) return {};
  return line;
}

}  // namespace quill
