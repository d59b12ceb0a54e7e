#include "tray/fit_text.hpp"
#include "tests/support/case_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

const std::string ELLIPSIS = "\xe2\x80\xa6";
const std::string CJK = "\xe4\xb8\xad";              // U+4E2D, three bytes
const std::string ASTRAL = "\xf0\x9f\x98\x80";       // U+1F600, four bytes
const std::string E_ACUTE_DECOMPOSED = "e\xcc\x81";  // "e" and U+0301, two code points

// n copies of piece.
std::string repeat(const std::string& piece, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += piece;
  return text;
}

// Code points of a UTF-8 text: the bytes that are not continuation bytes.
std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

struct FitCase {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string expected;
};

class FitText : public testing::TestWithParam<FitCase> {};

TEST_P(FitText, KeepsAtMostTheLimitInCodePoints) {
  const auto& param = GetParam();
  std::string fitted = fit_text(param.text, param.limit);
  EXPECT_EQ(fitted, param.expected);
  EXPECT_LE(code_points(fitted), param.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitText,
    testing::Values(
        FitCase{"empty", "", 64, ""},
        FitCase{"sixty_four_stay", repeat("a", 64), 64, repeat("a", 64)},
        FitCase{"sixty_five_shorten", repeat("a", 65), 64, repeat("a", 63) + ELLIPSIS},
        FitCase{"sixty_four_cjk_stay", repeat(CJK, 64), 64, repeat(CJK, 64)},
        FitCase{"sixty_five_cjk_shorten", repeat(CJK, 65), 64, repeat(CJK, 63) + ELLIPSIS},
        FitCase{"seventy_astral_shorten", repeat(ASTRAL, 70), 64, repeat(ASTRAL, 63) + ELLIPSIS},
        FitCase{"combining_marks_count_alone", repeat(E_ACUTE_DECOMPOSED, 40), 64,
                repeat(E_ACUTE_DECOMPOSED, 31) + "e" + ELLIPSIS},
        FitCase{"ending_in_ellipsis_at_limit_stays", repeat("a", 63) + ELLIPSIS, 64, repeat("a", 63) + ELLIPSIS},
        FitCase{"tooltip_hundred_ten_stay", repeat("t", 110), 110, repeat("t", 110)},
        FitCase{"tooltip_hundred_eleven_shorten", repeat("t", 111), 110, repeat("t", 109) + ELLIPSIS},
        FitCase{"mixed_widths_cut_on_a_character", "ab" + CJK + ASTRAL + "cd", 4, "ab" + CJK + ELLIPSIS},
        FitCase{"limit_one_keeps_one", "a", 1, "a"},
        FitCase{"limit_one_shortens_to_ellipsis", "ab", 1, ELLIPSIS},
        FitCase{"limit_zero_gives_nothing", "abc", 0, ""}),
    test::case_name);

// Texts reach fit_text validated, but a broken one must still come back without harm.
TEST(FitTextInvalidUtf8, NeverCrashesAndNeverGrowsPastTheLimit) {
  const std::string broken[] = {
      repeat("\x80", 200),                       // continuation bytes only: no character at all
      repeat("\xff", 100),                       // bytes that never occur in UTF-8
      repeat("a", 70) + "\xe4",                  // a lead byte cut off at the end
      std::string("\xbf") + repeat("a", 80),     // a stray continuation byte first
      repeat("\xe4\xb8", 50),                    // lead bytes with too few continuation bytes
      std::string("\0a\0b", 4) + repeat("c", 70),  // NUL bytes are ordinary characters
  };
  for (const std::string& text : broken) {
    for (std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{64}, std::size_t{110}}) {
      std::string fitted = fit_text(text, limit);
      EXPECT_LE(code_points(fitted), limit);
      if (code_points(text) <= limit) {
        EXPECT_EQ(fitted, text);
      } else {
        ASSERT_GE(fitted.size(), ELLIPSIS.size());
        EXPECT_EQ(fitted.substr(fitted.size() - ELLIPSIS.size()), ELLIPSIS);
        EXPECT_EQ(text.compare(0, fitted.size() - ELLIPSIS.size(), fitted, 0, fitted.size() - ELLIPSIS.size()), 0);
      }
    }
  }
}

}  // namespace
}  // namespace quill
