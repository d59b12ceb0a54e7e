#include "tray/protocol/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quill {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    // Most control lines are ASCII: skip eight such bytes at a time.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    // Continuation bytes after the lead, and the range allowed for the first of them,
    // which is what shuts out overlong forms, surrogates and code points past U+10FFFF.
    std::ptrdiff_t trailing = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      trailing = 1;
    } else if (lead == 0xE0) {
      trailing = 2;
      low = 0xA0;
    } else if (lead == 0xED) {
      trailing = 2;
      high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      trailing = 2;
    } else if (lead == 0xF0) {
      trailing = 3;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      trailing = 3;
    } else if (lead == 0xF4) {
      trailing = 3;
      high = 0x8F;
    } else {
      return false;  // a stray continuation byte, C0, C1 or F5 to FF
    }
    if (end - p <= trailing) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::ptrdiff_t i = 2; i <= trailing; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += trailing + 1;
  }
  return true;
}

}  // namespace quill
