// The launcher's command line: the parse of option pairs and the checks that follow it. Each
// table runs for both kinds of argument text: UTF-16 (Windows) and bytes (Linux).

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/arguments.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

using Args = std::vector<std::u16string>;

// One change asked of the environment: a value to set, or nothing to remove.
struct EnvironmentCall {
  std::u16string name;
  std::optional<std::u16string> value;
  bool operator==(const EnvironmentCall&) const = default;
};

// The text in the other unit type; the tables hold ASCII only.
template <class Char>
std::basic_string<Char> as(std::u16string_view text) {
  return {text.begin(), text.end()};
}

// And back, for comparing with the tables.
template <class Char>
std::u16string from(std::basic_string_view<Char> text) {
  return {text.begin(), text.end()};
}

// Records the changes; refuses those to the name given in refuse.
template <class Char>
class RecordingEnvironment : public EnvironmentEditor<Char> {
 public:
  std::vector<EnvironmentCall> calls;
  std::u16string refuse;

  bool set_variable(std::basic_string_view<Char> name, std::basic_string_view<Char> value) override {
    calls.push_back({from(name), from(value)});
    return from(name) != refuse;
  }
  bool remove_variable(std::basic_string_view<Char> name) override {
    calls.push_back({from(name), std::nullopt});
    return from(name) != refuse;
  }
};

// A file system of a few named paths; records every path asked about.
template <class Char>
class FakeProbe : public PathProbe<Char> {
 public:
  std::map<std::u16string, PathKind> paths;
  std::vector<std::u16string> asked;

  PathKind path_kind(std::basic_string_view<Char> path) override {
    asked.push_back(from(path));
    auto it = paths.find(from(path));
    return it == paths.end() ? PathKind::missing : it->second;
  }
};

// The argument vector with the launcher's own path in front.
template <class Char>
std::vector<std::basic_string<Char>> with_launcher(const Args& tail) {
  std::vector<std::basic_string<Char>> all{as<Char>(u"C:\\bin\\launcher.exe")};
  for (const std::u16string& argument : tail) all.push_back(as<Char>(argument));
  return all;
}

using Index = std::optional<std::size_t>;

struct ParseCase {
  const char* name;
  Args tail;  // after the launcher's own path
  bool ok;
  Index cwd, stdout_log, stderr_log, program;
  std::vector<EnvironmentCall> environment = {};

// Names the case in failure messages.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

// Parses the case's arguments as text of Char units and compares with the table.
template <class Char>
void expect_parse(const ParseCase& c) {
  const auto args = with_launcher<Char>(c.tail);
  RecordingEnvironment<Char> environment;
  const ParseOutcome outcome = parse_launcher_arguments(args, environment);
  EXPECT_EQ(outcome.ok, c.ok);
  EXPECT_EQ(outcome.options.cwd, c.cwd);
  EXPECT_EQ(outcome.options.stdout_log, c.stdout_log);
  EXPECT_EQ(outcome.options.stderr_log, c.stderr_log);
  EXPECT_EQ(outcome.options.program, c.program);
  EXPECT_EQ(environment.calls, c.environment);
}

TEST_P(ParseTable, GivesOptionsAndEnvironmentChanges) {
  {
    SCOPED_TRACE("UTF-16 arguments");
    expect_parse<char16_t>(GetParam());
  }
  {
    SCOPED_TRACE("byte arguments");
    expect_parse<char>(GetParam());
  }
}

const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, ParseTable,
    testing::Values(
        ParseCase{"no_arguments", {}, false, none, none, none, none},
        ParseCase{"full", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P", u"a"}, true, 2, 4, 6, 8},
        ParseCase{"any_order", {u"--stderr", u"E", u"--cwd", u"D", u"--stdout", u"O", u"--", u"P"}, true, 4, 6, 2, 8},
        ParseCase{"no_end_of_options", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E"}, true, 2, 4, 6, none},
        ParseCase{"end_of_options_last", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E", u"--"}, true, 2, 4, 6, 8},
        ParseCase{"only_end_of_options", {u"--"}, true, none, none, none, 2},
        ParseCase{"option_without_value", {u"--cwd"}, false, none, none, none, none},
        ParseCase{"stderr_then_option_without_value", {u"--stderr", u"E", u"--stdout"}, false, none, none, 2, none},
        ParseCase{"stderr_without_value", {u"--cwd", u"D", u"--stderr"}, false, 2, none, none, none},
        ParseCase{"unknown_option", {u"--stderr", u"E", u"--wait", u"x", u"--", u"P"}, false, none, none, 2, none},
        ParseCase{"unknown_before_stderr", {u"--wait", u"x", u"--stderr", u"E"}, false, none, none, none, none},
        ParseCase{"single_hyphen", {u"-cwd", u"D"}, false, none, none, none, none},
        ParseCase{"upper_case", {u"--CWD", u"D"}, false, none, none, none, none},
        ParseCase{"joined_value", {u"--cwd=D", u"--", u"P"}, false, none, none, none, none},
        ParseCase{"program_where_option_expected", {u"P", u"--", u"P"}, false, none, none, none, none},
        ParseCase{"cwd_named_end_of_options",
                  {u"--cwd", u"--", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"}, true, 2, 4, 6, 8},
        ParseCase{"value_that_looks_like_an_option", {u"--stdout", u"--stderr", u"--", u"P"}, true, none, 2, none, 4},
        ParseCase{"repeated_options_replace",
                  {u"--cwd", u"D1", u"--stderr", u"E1", u"--cwd", u"D2", u"--stdout", u"O", u"--stderr", u"E2", u"--",
                   u"P"},
                  true, 6, 8, 10, 12},
        ParseCase{"options_after_program_belong_to_it",
                  {u"--cwd", u"D", u"--", u"P", u"--cwd", u"X", u"--env", u"=bad"}, true, 2, none, none, 4},
        ParseCase{"env_sets", {u"--env", u"NAME=value", u"--"}, true, none, none, none, 4, {{u"NAME", u"value"}}},
        ParseCase{"env_first_equals_splits", {u"--env", u"NAME=a=b", u"--"}, true, none, none, none, 4,
                  {{u"NAME", u"a=b"}}},
        ParseCase{"env_value_is_equals", {u"--env", u"NAME==", u"--"}, true, none, none, none, 4, {{u"NAME", u"="}}},
        ParseCase{"env_empty_value_removes", {u"--env", u"NAME=", u"--"}, true, none, none, none, 4,
                  {{u"NAME", none}}},
        ParseCase{"env_in_turn",
                  {u"--env", u"A=1", u"--env", u"A=", u"--env", u"A=2", u"--"}, true, none, none, none, 8,
                  {{u"A", u"1"}, {u"A", none}, {u"A", u"2"}}},
        ParseCase{"env_without_equals", {u"--stderr", u"E", u"--env", u"NAME", u"--"}, false, none, none, 2, none},
        ParseCase{"env_equals_first", {u"--env", u"=value", u"--"}, false, none, none, none, none},
        ParseCase{"env_only_equals", {u"--env", u"=", u"--"}, false, none, none, none, none},
        ParseCase{"env_empty", {u"--env", u"", u"--"}, false, none, none, none, none},
        ParseCase{"env_stops_at_failure", {u"--env", u"A=1", u"--env", u"bad", u"--env", u"B=2", u"--"}, false, none,
                  none, none, none, {{u"A", u"1"}}}),
    test::case_name);

TEST(ParseEnvironment, ARefusedChangeFailsTheParse) {
  RecordingEnvironment<char16_t> environment;
  environment.refuse = u"BAD";
  const auto args = with_launcher<char16_t>({u"--stderr", u"E", u"--env", u"BAD=1", u"--env", u"OK=1", u"--"});
  const ParseOutcome outcome = parse_launcher_arguments(args, environment);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.options.stderr_log, 2u);
  EXPECT_EQ(environment.calls, (std::vector<EnvironmentCall>{{u"BAD", u"1"}}));
}

TEST(ParseEnvironment, ByteArgumentsReachTheEnvironmentUnchanged) {
  // Linux arguments need not be UTF-8: names and values are handed on byte for byte.
  struct Bytes : EnvironmentEditor<char> {
    std::string name, value;
    bool set_variable(std::string_view n, std::string_view v) override {
      name = n;
      value = v;
      return true;
    }
    bool remove_variable(std::string_view) override { return false; }
  } environment;
  const std::vector<std::string> args{"launcher", "--env", "N\xff\xc3=\x80=\xe2\x82", "--"};
  EXPECT_TRUE(parse_launcher_arguments(args, environment).ok);
  EXPECT_EQ(environment.name, "N\xff\xc3");
  EXPECT_EQ(environment.value, "\x80=\xe2\x82");
}

TEST(ParseEnvironment, AnEmptyArgumentVectorIsInvalid) {
  RecordingEnvironment<char> environment;
  EXPECT_FALSE(parse_launcher_arguments(std::vector<std::string>{}, environment).ok);
}

// Checks: each case names the first check that must fail and the paths asked about on the way.
struct CheckCase {
  const char* name;
  Args tail;
  std::map<std::u16string, PathKind> paths;
  ArgumentCheck expected;
  std::vector<std::u16string> asked;
};

// Names the case in failure messages.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckOrder : public testing::TestWithParam<CheckCase> {};

// Parses and checks the case's arguments as text of Char units.
template <class Char>
void expect_check(const CheckCase& c) {
  const auto args = with_launcher<Char>(c.tail);
  RecordingEnvironment<Char> environment;
  const ParseOutcome outcome = parse_launcher_arguments(args, environment);
  ASSERT_TRUE(outcome.ok);
  FakeProbe<Char> probe;
  probe.paths = c.paths;
  EXPECT_EQ(check_launcher_arguments(args, outcome.options, probe), c.expected);
  EXPECT_EQ(probe.asked, c.asked);
}

TEST_P(CheckOrder, StopsAtTheFirstFailingCheck) {
  {
    SCOPED_TRACE("UTF-16 arguments");
    expect_check<char16_t>(GetParam());
  }
  {
    SCOPED_TRACE("byte arguments");
    expect_check<char>(GetParam());
  }
}

const std::map<std::u16string, PathKind> GOOD_PATHS{{u"D", PathKind::directory}, {u"P", PathKind::file}};
const std::map<std::u16string, PathKind> NOTHING{};

INSTANTIATE_TEST_SUITE_P(
    Table, CheckOrder,
    testing::Values(
        CheckCase{"all_good",
                  {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P", u"x"},
                  GOOD_PATHS, ArgumentCheck::passed, {u"P", u"D"}},
        CheckCase{"nothing_given", {u"--"}, NOTHING, ArgumentCheck::cwd_or_stdout_missing, {}},
        CheckCase{"no_stdout_before_anything_else", {u"--cwd", u"D", u"--"}, NOTHING,
                  ArgumentCheck::cwd_or_stdout_missing, {}},
        CheckCase{"no_cwd_before_anything_else", {u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"}, GOOD_PATHS,
                  ArgumentCheck::cwd_or_stdout_missing, {}},
        CheckCase{"no_stderr_before_program", {u"--cwd", u"D", u"--stdout", u"O", u"--"}, NOTHING,
                  ArgumentCheck::stderr_missing, {}},
        CheckCase{"no_stderr_with_a_good_program", {u"--cwd", u"D", u"--stdout", u"O", u"--", u"P"}, GOOD_PATHS,
                  ArgumentCheck::stderr_missing, {}},
        CheckCase{"no_end_of_options", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E"}, GOOD_PATHS,
                  ArgumentCheck::no_program, {}},
        CheckCase{"end_of_options_last", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E", u"--"}, GOOD_PATHS,
                  ArgumentCheck::no_program, {}},
        CheckCase{"program_missing_before_cwd", {u"--cwd", u"X", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"},
                  NOTHING, ArgumentCheck::program_not_a_file, {u"P"}},
        CheckCase{"program_is_a_directory", {u"--cwd", u"D", u"--stdout", u"O", u"--stderr", u"E", u"--", u"D"},
                  GOOD_PATHS, ArgumentCheck::program_not_a_file, {u"D"}},
        CheckCase{"cwd_missing", {u"--cwd", u"X", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"}, GOOD_PATHS,
                  ArgumentCheck::cwd_not_a_directory, {u"P", u"X"}},
        CheckCase{"cwd_is_a_file", {u"--cwd", u"P", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"}, GOOD_PATHS,
                  ArgumentCheck::cwd_not_a_directory, {u"P", u"P"}},
        CheckCase{"cwd_named_end_of_options", {u"--cwd", u"--", u"--stdout", u"O", u"--stderr", u"E", u"--", u"P"},
                  {{u"--", PathKind::directory}, {u"P", PathKind::file}}, ArgumentCheck::passed, {u"P", u"--"}}),
    test::case_name);

}  // namespace
}  // namespace quill
