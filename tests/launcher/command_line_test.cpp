// The child's command line: quoting, its round trip through the standard splitting rules,
// the length estimate with its limit, and the command interpreter's line for batch programs.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/command_line.hpp"
#include "tests/support/case_name.hpp"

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
    test::case_name);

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
    test::case_name);

TEST(CommandLineLimit, ManyEmptyArgumentsCountFourEach) {
  // 8190 empty arguments: 3 + 4 * 8190 = 32763; one more is 32767.
  const Args accepted(8190, u"");
  EXPECT_TRUE(build_child_command_line(u"", accepted));
  const Args refused(8191, u"");
  EXPECT_FALSE(build_child_command_line(u"", refused));
}

struct BatchProgramCase {
  const char* name;
  std::u16string path;
  bool batch;
};

// Names the case in failure messages.
void PrintTo(const BatchProgramCase& c, std::ostream* os) { *os << c.name; }

class BatchProgram : public testing::TestWithParam<BatchProgramCase> {};

TEST_P(BatchProgram, IsRecognisedByItsExtensionAsWindowsDoes) {
  EXPECT_EQ(is_batch_program(GetParam().path), GetParam().batch);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchProgram,
    testing::Values(BatchProgramCase{"bat", u"C:\\tools\\run.bat", true},
                    BatchProgramCase{"cmd", u"C:\\tools\\run.cmd", true},
                    BatchProgramCase{"upper_case", u"RUN.BAT", true},
                    BatchProgramCase{"mixed_case", u"run.CmD", true},
                    BatchProgramCase{"relative", u"scripts\\run.bat", true},
                    BatchProgramCase{"trailing_dot", u"run.bat.", true},
                    BatchProgramCase{"trailing_blank", u"run.cmd ", true},
                    BatchProgramCase{"trailing_dots_and_blanks", u"run.bat . .", true},
                    BatchProgramCase{"only_the_extension", u".bat", true},
                    BatchProgramCase{"exe", u"C:\\tools\\run.exe", false},
                    BatchProgramCase{"batch_then_exe", u"run.bat.exe", false},
                    BatchProgramCase{"longer_extension", u"run.batch", false},
                    BatchProgramCase{"no_dot", u"runbat", false},
                    BatchProgramCase{"folder_named_like_a_batch", u"C:\\x.bat\\run", false},
                    BatchProgramCase{"stream_name", u"run.bat:stream", false},
                    BatchProgramCase{"only_dots", u"....", false},
                    BatchProgramCase{"empty", u"", false},
                    BatchProgramCase{"short", u"bat", false}),
    test::case_name);

struct BatchArgumentCase {
  const char* name;
  std::u16string argument;
  bool accepted;
};

// Names the case in failure messages.
void PrintTo(const BatchArgumentCase& c, std::ostream* os) { *os << c.name; }

class BatchArgument : public testing::TestWithParam<BatchArgumentCase> {};

TEST_P(BatchArgument, IsAcceptedOnlyWhenTheInterpreterPassesItOnUnchanged) {
  EXPECT_EQ(reaches_batch_unchanged(GetParam().argument), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchArgument,
    testing::Values(BatchArgumentCase{"empty", u"", true},
                    BatchArgumentCase{"blanks", u" a b ", true},
                    BatchArgumentCase{"tab", u"a\tb", true},
                    BatchArgumentCase{"non_ascii", u"\u00e9\U0001F600", true},
                    BatchArgumentCase{"ampersand", u"a&b", true},
                    BatchArgumentCase{"caret", u"^", true},
                    BatchArgumentCase{"pipe", u"|", true},
                    BatchArgumentCase{"redirections", u"<in >out 2>&1", true},
                    BatchArgumentCase{"parentheses", u"(a)", true},
                    BatchArgumentCase{"separators", u"a,b;c=d", true},
                    BatchArgumentCase{"exclamation_marks", u"!PATH!", true},
                    BatchArgumentCase{"inner_backslashes", u"C:\\dir\\file", true},
                    BatchArgumentCase{"unc_path", u"\\\\host\\share\\x", true},
                    BatchArgumentCase{"quote", u"\"", false},
                    BatchArgumentCase{"quote_then_ampersand", u"\"&calc", false},
                    BatchArgumentCase{"quote_inside", u"a\"b", false},
                    BatchArgumentCase{"variable", u"%PATH%", false},
                    BatchArgumentCase{"single_percent", u"50%", false},
                    BatchArgumentCase{"carriage_return", u"a\rb", false},
                    BatchArgumentCase{"line_feed", u"a\nb", false},
                    BatchArgumentCase{"nul", std::u16string(u"a\0b", 3), false},
                    BatchArgumentCase{"trailing_backslash", u"C:\\dir\\", false},
                    BatchArgumentCase{"only_a_backslash", u"\\", false}),
    test::case_name);

TEST(BatchCommandLine, QuotesTheScriptAndEachArgumentInsideOnePair) {
  EXPECT_EQ(build_batch_command_line(u"C:\\Windows\\System32\\cmd.exe", u"C:\\a b\\run.bat",
                                     Args{u"", u"a&b", u"!x!", u"C:\\dir\\f"}),
            u"\"C:\\Windows\\System32\\cmd.exe\" /d /e:on /v:off /s /c "
            u"\"\"C:\\a b\\run.bat\" \"\" \"a&b\" \"!x!\" \"C:\\dir\\f\"\"");
  EXPECT_EQ(build_batch_command_line(u"cmd.exe", u"run.cmd", Args{}),
            u"\"cmd.exe\" /d /e:on /v:off /s /c \"\"run.cmd\"\"");
}

TEST(BatchCommandLine, KeepsTheCommandWithinTheInterpretersLimit) {
  // The command after /c: '"' + "\"run.cmd\"" (9) + " \"x..\"" + '"'.
  const std::size_t fixed = 1 + 9 + 1;
  const std::size_t longest = MAX_BATCH_COMMAND - fixed - 3;
  const std::optional<std::u16string> line =
      build_batch_command_line(u"cmd.exe", u"run.cmd", Args{std::u16string(longest, u'x')});
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size() - line->find(u"/c ") - 3, MAX_BATCH_COMMAND);
  EXPECT_FALSE(build_batch_command_line(u"cmd.exe", u"run.cmd", Args{std::u16string(longest + 1, u'x')}));
  // Many empty arguments count three each, not the standard estimate's four.
  const std::size_t empties = (MAX_BATCH_COMMAND - fixed) / 3;
  EXPECT_TRUE(build_batch_command_line(u"cmd.exe", u"run.cmd", Args(empties, u"")));
  EXPECT_FALSE(build_batch_command_line(u"cmd.exe", u"run.cmd", Args(empties + 1, u"")));
}

TEST(BatchCommandLine, KeepsTheWholeLineWithinTheSystemsLimit) {
  // An interpreter path long enough that the whole line, not the command, reaches the limit:
  // its quotes, a blank, the switches, a blank, the command (11) and the terminating zero.
  const std::u16string interpreter(MAX_COMMAND_LINE - 2 - 1 - BATCH_SWITCHES.size() - 1 - 11 - 1, u'c');
  EXPECT_TRUE(build_batch_command_line(interpreter, u"run.cmd", Args{}));
  EXPECT_FALSE(build_batch_command_line(interpreter + u"c", u"run.cmd", Args{}));
}

}  // namespace
}  // namespace quill
