#include "tray/fit_text.hpp"

namespace quill {
namespace {

constexpr std::string_view ELLIPSIS = "\xe2\x80\xa6";

// True for a UTF-8 continuation byte, which does not start a character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string fit_text(std::string_view text, std::size_t limit) {
  if (limit == 0) return {};
  // Byte offset where character number `limit - 1` (counting from 0) starts; the text is
  // cut there when it turns out to hold more than `limit` characters.
  std::size_t count = 0;
  std::size_t cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (count == limit - 1) cut = i;
    if (++count > limit) {
      std::string fitted(text.substr(0, cut));
      fitted.append(ELLIPSIS);
      return fitted;
    }
  }
  return std::string(text);
}

}  // namespace quill
