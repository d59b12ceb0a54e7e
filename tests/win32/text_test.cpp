// The shared Win32 text helpers: both conversion rules, the surrogate-safe cut, system messages.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/win32/text.hpp"

namespace quill::win32 {
namespace {

const std::string REPLACEMENT = "\xEF\xBF\xBD";

struct ConversionCase {
  const char* name;
  std::wstring utf16;
  std::string replacing;                // to_utf8_replacing
  std::optional<std::string> strict;    // to_utf8_strict
};

TEST(Utf8FromUtf16, ReplacesOrRefusesUnpairedSurrogates) {
  const ConversionCase cases[] = {
      {"empty", L"", "", ""},
      {"ascii", L"ready", "ready", "ready"},
      {"two_three_and_four_bytes", L"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone_high_inside", std::wstring(L"a") + wchar_t(0xD800) + L"b", "a" + REPLACEMENT + "b", std::nullopt},
      {"lone_low", std::wstring(1, wchar_t(0xDC00)), REPLACEMENT, std::nullopt},
      {"high_at_the_end", std::wstring(1, wchar_t(0xD83D)), REPLACEMENT, std::nullopt},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_utf8_replacing(c.utf16), c.replacing);
    EXPECT_EQ(to_utf8_strict(c.utf16), c.strict);
  }
}

TEST(Utf16FromUtf8, ReplacesInvalidSequences) {
  EXPECT_EQ(to_utf16_replacing(""), L"");
  EXPECT_EQ(to_utf16_replacing("\xC3\xA9\xF0\x9F\x98\x80"), L"\u00e9\U0001F600");
  EXPECT_EQ(to_utf16_replacing("a\xFF" "b"), L"a\uFFFDb");
}

struct CutCase {
  std::wstring text;
  std::size_t expected_units;
};

TEST(CutUtf16, NeverSplitsASurrogatePair) {
  const std::wstring face = L"\U0001F600";
  const CutCase cases[] = {
      {std::wstring(127, L'a'), 127},
      {std::wstring(128, L'a'), 127},
      {std::wstring(126, L'a') + face, 126},  // the pair would straddle the end
      {std::wstring(125, L'a') + face + L"b", 127},
      {L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_utf16(c.text, 127).size(), c.expected_units);
}

TEST(SystemMessage, IsTheSystemsTextWithoutTrailingLineBreak) {
  const std::string text = system_message(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text, "Unknown error");
  EXPECT_EQ(std::string(" \t\r\n").find(text.back()), std::string::npos);
  EXPECT_EQ(system_message(0x2000FFFFu), "Unknown error");
}

}  // namespace
}  // namespace quill::win32
