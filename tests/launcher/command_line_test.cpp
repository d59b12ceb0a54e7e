// The child's command line: quoting, its round trip through the standard splitting rules,
// and the length estimate with its limit.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/command_line.hpp"

namespace quill {
namespace {

using Args = std::vector<std::u16string>;

struct QuoteCase {
  const char* name;
  std::u16string argument;
  std::u16string quoted;
};

// Names the case in failure messages.
void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteTable : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTable, WritesTheArgumentInQuotes) {
  std::u16string line = u"before ";
  append_quoted_argument(line, GetParam().argument);
  EXPECT_EQ(line, u"before " + GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteTable,
    testing::Values(QuoteCase{"empty", u"", u"\"\""},                              // ""
                    QuoteCase{"plain", u"abc", u"\"abc\""},                        // "abc"
                    QuoteCase{"blank", u"a b", u"\"a b\""},                        // "a b"
                    QuoteCase{"only_blanks", u"  ", u"\"  \""},                    // "  "
                    QuoteCase{"tab_and_newline", u"a\tb\nc", u"\"a\tb\nc\""},      //
                    QuoteCase{"quote", u"\"", u"\"\\\"\""},                        // "\""
                    QuoteCase{"two_quotes", u"\"\"", u"\"\\\"\\\"\""},             // "\"\""
                    QuoteCase{"quote_inside", u"a\"b", u"\"a\\\"b\""},             // "a\"b"
                    QuoteCase{"backslash_before_quote", u"a\\\"b", u"\"a\\\\\\\"b\""},        // "a\\\"b"
                    QuoteCase{"two_backslashes_before_quote", u"\\\\\"", u"\"\\\\\\\\\\\"\""},  // "\\\\\""
                    QuoteCase{"backslash_at_end", u"a\\", u"\"a\\\\\""},                      // "a\\"
                    QuoteCase{"two_backslashes_at_end", u"a\\\\", u"\"a\\\\\\\\\""},          // "a\\\\"
                    QuoteCase{"only_a_backslash", u"\\", u"\"\\\\\""},                        // "\\"
                    QuoteCase{"backslash_inside", u"a\\b", u"\"a\\b\""},                      // "a\b"
                    QuoteCase{"backslashes_inside", u"a\\\\b", u"\"a\\\\b\""},                // "a\\b"
                    QuoteCase{"unc_path", u"\\\\host\\share", u"\"\\\\host\\share\""},        // "\\host\share"
                    QuoteCase{"folder_with_blank", u"C:\\Program Files\\x\\", u"\"C:\\Program Files\\x\\\\\""},
                    QuoteCase{"non_ascii", u"\u00e9\U0001F600", u"\"\u00e9\U0001F600\""}),
    [](const testing::TestParamInfo<QuoteCase>& info) { return std::string(info.param.name); });

// The standard splitting rules for the arguments after argument 0: blanks and tabs separate
// outside quotes; 2n backslashes and a quote give n backslashes and toggle quoting; 2n + 1
// backslashes and a quote give n backslashes and a quote; other backslashes stand for themselves.
Args split_arguments(std::u16string_view line) {
  Args out;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i == line.size()) return out;
    std::u16string argument;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        argument.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          argument.push_back(u'"');
        } else {
          // A quote right after a closing one would be read differently by different parsers.
          EXPECT_FALSE(quoted && i + 1 < line.size() && line[i + 1] == u'"') << "ambiguous \"\" inside quotes";
          quoted = !quoted;
        }
        ++i;
      } else {
        argument.append(backslashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) argument.push_back(line[i++]);
      }
    }
    out.push_back(argument);
  }
}

TEST(ChildCommandLine, EveryShortArgumentReadsBackUnchanged) {
  // Every string of up to five characters over the characters that matter to the rules.
  const std::u16string alphabet = u"a \"\\";
  std::vector<std::u16string> strings{u""};
  for (std::size_t begin = 0, length = 0; length < 5; ++length) {
    const std::size_t end = strings.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (char16_t c : alphabet) strings.push_back(strings[i] + c);
    }
    begin = end;
  }
  ASSERT_EQ(strings.size(), 1365u);
  for (const std::u16string& s : strings) {
    const Args arguments{s, u"x", s};
    const std::optional<std::u16string> line = build_child_command_line(u"C:\\p.exe", arguments);
    ASSERT_TRUE(line);
    const Args expected{u"C:\\p.exe", s, u"x", s};
    ASSERT_EQ(split_arguments(*line), expected) << std::string(s.begin(), s.end());
  }
}

TEST(ChildCommandLine, JoinsQuotedArgumentsWithOneBlank) {
  EXPECT_EQ(build_child_command_line(u"C:\\a b\\p.exe", Args{u"", u"x y", u"z"}),
            u"\"C:\\a b\\p.exe\" \"\" \"x y\" \"z\"");
  EXPECT_EQ(build_child_command_line(u"p", Args{}), u"\"p\"");
}

TEST(CommandLineEstimate, CountsTwicePerCharacterAndRoomForQuotesBlanksAndZero) {
  EXPECT_EQ(estimate_command_line_length(u"", Args{}), 3u);
  EXPECT_EQ(estimate_command_line_length(u"p.exe", Args{}), 13u);
  EXPECT_EQ(estimate_command_line_length(u"p.exe", Args{u"", u"ab"}), 13u + 4u + 8u);
}

TEST(CommandLineEstimate, IsOddAndNeverBelowTheWorstCase) {
  // Only backslashes (all doubled at the end) and quotes (each escaped) reach the estimate.
  const std::u16string backslashes(40, u'\\');
  const std::u16string quotes(40, u'"');
  for (const Args& arguments : {Args{}, Args{backslashes}, Args{quotes, backslashes}, Args{u"", u"", u""}}) {
    const std::size_t estimate = estimate_command_line_length(backslashes, arguments);
    EXPECT_EQ(estimate % 2, 1u);
    const std::optional<std::u16string> line = build_child_command_line(backslashes, arguments);
    ASSERT_TRUE(line);
    EXPECT_LE(line->size() + 1, estimate);  // with the terminating zero
  }
}

struct LimitCase {
  const char* name;
  std::size_t program_length;
  std::vector<std::size_t> argument_lengths;
  std::size_t estimate;
  bool accepted;
};

// Names the case in failure messages.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class CommandLineLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(CommandLineLimit, AcceptsUpToTheLimitAndRefusesPastIt) {
  const LimitCase& c = GetParam();
  const std::u16string program(c.program_length, u'p');
  Args arguments;
  for (std::size_t length : c.argument_lengths) arguments.emplace_back(length, u'a');
  EXPECT_EQ(estimate_command_line_length(program, arguments), c.estimate);
  const std::optional<std::u16string> line = build_child_command_line(program, arguments);
  EXPECT_EQ(line.has_value(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineLimit,
    testing::Values(LimitCase{"largest_accepted", 20, {16359}, 32765, true},
                    LimitCase{"one_more_character", 20, {16360}, 32767, false},
                    LimitCase{"program_alone_accepted", 16381, {}, 32765, true},
                    LimitCase{"program_alone_refused", 16382, {}, 32767, false},
                    LimitCase{"spread_over_arguments_accepted", 20, {8000, 8357}, 32765, true},
                    LimitCase{"spread_over_arguments_refused", 20, {8000, 8358}, 32767, false}),
    [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST(CommandLineLimit, ManyEmptyArgumentsCountFourEach) {
  // 8190 empty arguments: 3 + 4 * 8190 = 32763; one more is 32767.
  const Args accepted(8190, u"");
  EXPECT_TRUE(build_child_command_line(u"", accepted));
  const Args refused(8191, u"");
  EXPECT_FALSE(build_child_command_line(u"", refused));
}

}  // namespace
}  // namespace quill
