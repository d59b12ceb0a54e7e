// The real launcher under test: started with CreateProcessW, its exit code read in full, its
// child (launcher_test_child.exe) reporting what it received into files of a temporary folder.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace quill::launcher_e2e {
namespace {

using Args = std::vector<std::wstring>;

constexpr std::size_t FIVE_MIB = 5'242'880;

// Under Wine the first process that needs the desktop starts the desktop process as its own
// child. Were that a child inside a launcher's job, closing the job would take the desktop
// (and the notification area) down with it; so make sure it exists before any job does.
const bool desktop_started = ::GetDesktopWindow() != nullptr;

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exists(launcher)) << utf8(launcher);
    ASSERT_TRUE(exists(child)) << utf8(child);
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
  }

  // A path in the test's own folder.
  std::wstring at(const std::wstring& name) const { return temp.path() + L"\\" + name; }

  // The three required options with the fixture's folder and logs.
  Args options() const { return {L"--cwd", work, L"--stdout", out, L"--stderr", err}; }

  // Runs the launcher with exactly these arguments.
  std::optional<DWORD> launch(const Args& arguments, const wchar_t* launcher_cwd = nullptr) const {
    return run_to_end(launcher, arguments, launcher_cwd);
  }

  // Runs the test child through the launcher with the required options and then extra ones.
  std::optional<DWORD> launch_child(const Args& child_arguments, const Args& extra_options = {}) const {
    Args arguments = options();
    arguments.insert(arguments.end(), extra_options.begin(), extra_options.end());
    arguments.push_back(L"--");
    arguments.push_back(child);
    arguments.insert(arguments.end(), child_arguments.begin(), child_arguments.end());
    return launch(arguments);
  }

  // Content of a log, or a marker when it does not exist.
  static std::string log(const std::wstring& path) { return read_file(path).value_or("<missing>"); }

  TempFolder temp;
  const std::wstring launcher = beside_this_exe(L"launcher.exe");
  const std::wstring child = beside_this_exe(L"launcher_test_child.exe");
  const std::wstring work = at(L"work");
  const std::wstring out = at(L"out.log");
  const std::wstring err = at(L"err.log");
};

// The line that report_failure writes.
std::string failure_line(const std::string& message, DWORD code) {
  return "launcher: " + message + " (Win32 " + std::to_string(code) + ")\r\n";
}

TEST_F(Launcher, ChildReadsBackEveryArgumentThroughBothParsers) {
  // The child runs from a folder whose name needs quoting itself.
  const std::wstring folder = at(L"dir with blank \u00e9");
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring program = folder + L"\\child copy.exe";
  ASSERT_TRUE(::CopyFileW(child.c_str(), program.c_str(), TRUE));
  const std::wstring dump = at(L"argv");
  const Args given{L"",          L" ",         L"a b",       L"\t",          L"a\nb",         L"\"",
                   L"\"\"",      L"a\"b",      L"a\\\"b",    L"a\\\\\"b",    L"\\\\\"",       L"tail\\",
                   L"tail\\\\",  L"\\",        L"a\\b",      L"a\\\\b",      L"\\\\host\\share", L"C:\\Program Files\\x\\",
                   L"\u00e9",    L"\U0001F600", L"--",       L"--cwd",       L"x\"y z\\\\\"w\\"};
  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", program, L"--argv", dump});
  arguments.insert(arguments.end(), given.begin(), given.end());
  ASSERT_EQ(launch(arguments), 0u) << log(err);

  Args expected{program, L"--argv", dump};
  expected.insert(expected.end(), given.begin(), given.end());
  EXPECT_EQ(read_arguments(dump + L".shell"), expected) << "CommandLineToArgvW";
  EXPECT_EQ(read_arguments(dump + L".crt"), expected) << "C runtime argv";
  EXPECT_EQ(log(err), "");
}

class LauncherExitCode : public Launcher, public testing::WithParamInterface<DWORD> {};

TEST_P(LauncherExitCode, IsTheChildsExitCodeUnchanged) {
  EXPECT_EQ(launch_child({L"--exit", std::to_wstring(GetParam())}), GetParam());
  EXPECT_EQ(log(err), "") << "a child's exit code is no failure of the launcher";
}

INSTANTIATE_TEST_SUITE_P(Codes, LauncherExitCode, testing::Values(0u, 1u, 3u, 256u, 3221225477u, 4294967295u));

// A failure of the launcher: its arguments ({temp}, {work}, {out}, {err}, {child} stand for the
// fixture's paths, {bin} for the folder of the programs), the message of its line (empty: no error log may appear) and its code
// (absent: whatever the thread held). The child, when named, would write {temp}\ran.shell.
struct FailureCase {
  const char* name;
  Args arguments;
  std::string message;
  std::optional<DWORD> code;
  Args absent = {};  // further paths that must not exist afterwards
};

// Names the case in failure messages.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LauncherFailure : public Launcher, public testing::WithParamInterface<FailureCase> {
 protected:
  // The text with the fixture's paths in place of the placeholders.
  std::wstring expand(std::wstring text) const {
    const std::pair<std::wstring, std::wstring> placeholders[] = {
        {L"{temp}", temp.path()}, {L"{work}", work}, {L"{out}", out}, {L"{err}", err}, {L"{child}", child},
        {L"{bin}", beside_this_exe(L"")}};
    for (const auto& [name, value] : placeholders) {
      for (std::size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
      }
    }
    return text;
  }
};

TEST_P(LauncherFailure, ExitsWithOneAndWritesItsLine) {
  const FailureCase& c = GetParam();
  ASSERT_TRUE(write_file(at(L"notes.txt"), "not a program\r\n"));
  Args arguments;
  for (const std::wstring& argument : c.arguments) arguments.push_back(expand(argument));

  EXPECT_EQ(launch(arguments), 1u);
  if (c.message.empty()) {
    EXPECT_FALSE(exists(err)) << log(err);
  } else if (c.code) {
    EXPECT_EQ(log(err), failure_line(c.message, *c.code));
  } else {
    EXPECT_TRUE(std::regex_match(log(err), std::regex("launcher: " + c.message + R"( \(Win32 [0-9]+\)\r\n)")))
        << log(err);
  }
  EXPECT_FALSE(exists(at(L"ran.shell"))) << "the child must not run";
  for (const std::wstring& path : c.absent) EXPECT_FALSE(exists(expand(path))) << utf8(expand(path));
}

const std::string INVALID = "Invalid launcher arguments";
const std::nullopt_t any_code = std::nullopt;

#define CHILD L"--", L"{child}", L"--argv", L"{temp}\\ran"
#define OPTIONS L"--cwd", L"{work}", L"--stdout", L"{out}", L"--stderr", L"{err}"

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherFailure,
    testing::Values(
        FailureCase{"no_arguments", {}, "", any_code},
        FailureCase{"options_without_end_of_options", {OPTIONS}, INVALID, any_code},
        FailureCase{"end_of_options_last", {OPTIONS, L"--"}, INVALID, any_code},
        FailureCase{"option_without_value", {L"--stderr", L"{err}", L"--cwd"}, INVALID, any_code},
        FailureCase{"unknown_option", {L"--stderr", L"{err}", L"--wait", L"1", OPTIONS, CHILD}, INVALID, any_code},
        FailureCase{"single_hyphen", {L"--stderr", L"{err}", L"-cwd", L"{work}", L"--stdout", L"{out}", CHILD},
                    INVALID, any_code},
        FailureCase{"upper_case", {L"--stderr", L"{err}", L"--CWD", L"{work}", L"--stdout", L"{out}", CHILD}, INVALID,
                    any_code},
        FailureCase{"stderr_after_the_fault", {L"--wait", L"1", OPTIONS, CHILD}, "", any_code},
        FailureCase{"no_stderr", {L"--cwd", L"{work}", L"--stdout", L"{out}", CHILD}, "", any_code},
        FailureCase{"later_stderr_takes_the_report",
                    {L"--stderr", L"{temp}\\first.log", L"--stderr", L"{err}", L"--bogus", L"x", CHILD}, INVALID,
                    any_code, {L"{temp}\\first.log"}},
        FailureCase{"env_without_equals", {OPTIONS, L"--env", L"NAME", CHILD}, INVALID, any_code},
        FailureCase{"env_equals_first", {OPTIONS, L"--env", L"=x", CHILD}, INVALID, any_code},
        FailureCase{"program_missing", {OPTIONS, L"--", L"{temp}\\missing.exe"}, INVALID, 2u},
        FailureCase{"program_without_extension", {OPTIONS, L"--", L"{bin}launcher_test_child"}, INVALID, 2u},
        FailureCase{"program_is_a_folder", {OPTIONS, L"--", L"{work}"}, INVALID, any_code},
        FailureCase{"cwd_missing", {L"--cwd", L"{temp}\\nowhere", L"--stdout", L"{out}", L"--stderr", L"{err}", CHILD},
                    INVALID, 2u},
        FailureCase{"cwd_is_a_file", {L"--cwd", L"{child}", L"--stdout", L"{out}", L"--stderr", L"{err}", CHILD},
                    INVALID, any_code},
        FailureCase{"program_not_executable", {OPTIONS, L"--", L"{temp}\\notes.txt"}, "Cannot create child process",
                    193u},
        FailureCase{"command_line_too_long", {OPTIONS, CHILD, std::wstring(20000, L'a')},
                    "Cannot build child command line", any_code, {L"{out}"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

#undef CHILD
#undef OPTIONS

TEST_F(Launcher, TheLongestCommandLineByTheEstimateStillStarts) {
  // 2 * program + 3 for the program; 2 * length + 4 for each argument; at most 32766.
  const Args fixed{L"--exit", L"7"};
  std::size_t estimate = 2 * child.size() + 3;
  for (const std::wstring& argument : fixed) estimate += 2 * argument.size() + 4;
  const std::size_t longest = (32766 - estimate - 4) / 2;
  ASSERT_EQ((estimate + 2 * longest + 4) % 2, 1u);

  EXPECT_EQ(launch_child({L"--exit", L"7", std::wstring(longest, L'a')}), 7u);
  EXPECT_EQ(log(err), "");
  EXPECT_EQ(launch_child({L"--exit", L"7", std::wstring(longest + 1, L'a')}), 1u);
  EXPECT_TRUE(std::regex_match(log(err), std::regex(R"(launcher: Cannot build child command line \(Win32 [0-9]+\)\r\n)")))
      << log(err);
}

TEST_F(Launcher, ChildWritesAreAppendedToTheLogs) {
  ASSERT_TRUE(write_file(out, "old out\r\n"));
  ASSERT_TRUE(write_file(err, "old err\r\n"));
  EXPECT_EQ(launch_child({L"--out", L"new out \u00e9", L"--err", L"new err"}), 0u);
  EXPECT_EQ(log(out), "old out\r\nnew out \xC3\xA9");
  EXPECT_EQ(log(err), "old err\r\nnew err");
}

TEST_F(Launcher, ChildStandardInputIsTheNullDevice) {
  EXPECT_EQ(launch_child({L"--stdin", at(L"stdin.bin")}), 0u);
  EXPECT_EQ(read_file(at(L"stdin.bin")), "");
}

TEST_F(Launcher, OutputAndErrorOnOneFileKeepEveryWrite) {
  // Both streams on one file: each write lands at the end, none overwrites another.
  const std::wstring both = at(L"both.log");
  ASSERT_TRUE(write_file(both, "start\n"));
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", both, L"--stderr", both, L"--", child, L"--out", L"o1 ", L"--err",
                    L"e1 ", L"--out", L"o2 ", L"--err", L"e2 ", L"--exit", L"4"}),
            4u);
  EXPECT_EQ(log(both), "start\no1 e1 o2 e2 ");
}

// A log that exists before the start: its size, and whether it is emptied first.
struct LogSizeCase {
  const char* name;
  bool standard_output;  // otherwise standard error
  std::size_t size;
  bool emptied;
};

// Names the case in failure messages.
void PrintTo(const LogSizeCase& c, std::ostream* os) { *os << c.name; }

class LauncherLogSize : public Launcher, public testing::WithParamInterface<LogSizeCase> {};

TEST_P(LauncherLogSize, EmptiesOnlyALogPastFiveMebibytes) {
  const LogSizeCase& c = GetParam();
  const std::wstring& path = c.standard_output ? out : err;
  ASSERT_TRUE(write_file(path, std::string(c.size, 'x')));
  EXPECT_EQ(launch_child({c.standard_output ? L"--out" : L"--err", L"hello"}), 0u);
  const std::string content = log(path);
  if (c.emptied) {
    EXPECT_EQ(content, "hello");
  } else {
    ASSERT_EQ(content.size(), c.size + 5);
    EXPECT_EQ(content.substr(c.size), "hello");
    EXPECT_EQ(content.find_first_not_of('x'), c.size);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherLogSize,
                         testing::Values(LogSizeCase{"stdout_exactly_five_mib", true, FIVE_MIB, false},
                                         LogSizeCase{"stdout_one_byte_more", true, FIVE_MIB + 1, true},
                                         LogSizeCase{"stderr_exactly_five_mib", false, FIVE_MIB, false},
                                         LogSizeCase{"stderr_one_byte_more", false, FIVE_MIB + 1, true}),
                         [](const testing::TestParamInfo<LogSizeCase>& info) { return std::string(info.param.name); });

TEST_F(Launcher, CreatesMissingFoldersOfBackslashLogPaths) {
  const std::wstring deep_out = at(L"a\\b\\c\\out.log");
  const std::wstring deep_err = at(L"d\\e\\err.log");
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", deep_out, L"--stderr", deep_err, L"--", child, L"--out", L"o",
                    L"--err", L"e"}),
            0u);
  EXPECT_EQ(log(deep_out), "o");
  EXPECT_EQ(log(deep_err), "e");
}

TEST_F(Launcher, ForwardSlashLogPathsGetNoFoldersAndOutputFallsBackToTheNullDevice) {
  std::wstring slashed = at(L"x\\y\\out.log");
  for (wchar_t& c : slashed) c = c == L'\\' ? L'/' : c;
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", slashed, L"--stderr", err, L"--", child, L"--out", L"lost",
                    L"--err", L"kept", L"--exit", L"6"}),
            6u);
  EXPECT_FALSE(exists(at(L"x")));
  EXPECT_EQ(log(err), failure_line("stdout log unavailable; using NUL", ERROR_PATH_NOT_FOUND) + "kept");
}

TEST_F(Launcher, AnUnwritableStdoutLogIsReportedAndTheChildStillRuns) {
  // A folder cannot be opened as a file.
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", work, L"--stderr", err, L"--", child, L"--out", L"lost", L"--err",
                    L"after the report", L"--exit", L"0"}),
            0u);
  EXPECT_EQ(log(err), failure_line("stdout log unavailable; using NUL", ERROR_ACCESS_DENIED) + "after the report");
}

TEST_F(Launcher, AnUnwritableStderrLogFallsBackSilently) {
  const std::wstring slashed_err = temp.path() + L"/missing/err.log";
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", out, L"--stderr", slashed_err, L"--", child, L"--out", L"o",
                    L"--err", L"lost", L"--exit", L"2"}),
            2u);
  EXPECT_EQ(log(out), "o");
  EXPECT_FALSE(exists(at(L"missing")));
}

TEST_F(Launcher, EnvironmentChangesReachTheChild) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILL_E2E_REMOVED", L"present"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QUILL_E2E_KEPT", L"inherited"));
  const std::optional<DWORD> code = launch_child(
      {L"--env", L"QUILL_E2E_SET", at(L"set"), L"--env", L"QUILL_E2E_SPLIT", at(L"split"), L"--env",
       L"QUILL_E2E_REMOVED", at(L"removed"), L"--env", L"QUILL_E2E_TWICE", at(L"twice"), L"--env", L"QUILL_E2E_KEPT",
       at(L"kept")},
      {L"--env", L"QUILL_E2E_SET=value \u00e9", L"--env", L"QUILL_E2E_SPLIT=a=b", L"--env", L"QUILL_E2E_REMOVED=",
       L"--env", L"QUILL_E2E_TWICE=1", L"--env", L"QUILL_E2E_TWICE=2"});
  ::SetEnvironmentVariableW(L"QUILL_E2E_REMOVED", nullptr);
  ::SetEnvironmentVariableW(L"QUILL_E2E_KEPT", nullptr);
  ASSERT_EQ(code, 0u) << log(err);
  EXPECT_EQ(read_text(at(L"set")), L"set:value \u00e9");
  EXPECT_EQ(read_text(at(L"split")), L"set:a=b");
  EXPECT_EQ(read_text(at(L"removed")), L"unset");
  EXPECT_EQ(read_text(at(L"twice")), L"set:2");
  EXPECT_EQ(read_text(at(L"kept")), L"set:inherited");
}

TEST_F(Launcher, TheChildRunsInTheGivenFolder) {
  const std::wstring folder = at(L"work dir \u00e9");
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_EQ(launch_child({L"--cwd", at(L"cwd")}, {L"--cwd", folder}), 0u) << log(err);
  EXPECT_EQ(read_text(at(L"cwd")), folder);
}

TEST_F(Launcher, AFolderNamedLikeTheEndOfOptionsIsAFolderLikeAnyOther) {
  // "--cwd --": the value is taken relative to the launcher's own working folder.
  ASSERT_TRUE(::CreateDirectoryW(at(L"--").c_str(), nullptr));
  EXPECT_EQ(launch({L"--cwd", L"--", L"--stdout", out, L"--stderr", err, L"--", child, L"--cwd", at(L"cwd")},
                   temp.path().c_str()),
            0u)
      << log(err);
  EXPECT_EQ(read_text(at(L"cwd")), at(L"--"));
}

TEST_F(Launcher, AProgramLeftRunningByTheChildEndsWithIt) {
  const std::wstring beat = at(L"grandchild.beat");
  EXPECT_EQ(launch_child({L"--grandchild", beat, L"--wait-grow", beat, L"--exit", L"5"}), 5u) << log(err);
  ASSERT_TRUE(exists(beat)) << "the grandchild never ran";
  EXPECT_TRUE(stops_growing(beat)) << "the grandchild outlived the launcher";
}

TEST_F(Launcher, EndingTheLauncherEndsTheChildAndWhatItStarted) {
  const std::wstring child_beat = at(L"child.beat");
  const std::wstring grandchild_beat = at(L"grandchild.beat");
  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", child, L"--grandchild", grandchild_beat, L"--heartbeat", child_beat});
  Process running(launcher, arguments);
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(keeps_growing(child_beat));
  ASSERT_TRUE(keeps_growing(grandchild_beat));

  running.terminate(9);
  EXPECT_EQ(running.wait(), 9u);
  EXPECT_TRUE(stops_growing(child_beat)) << "the child outlived the launcher";
  EXPECT_TRUE(stops_growing(grandchild_beat)) << "the grandchild outlived the launcher";
}

}  // namespace
}  // namespace quill::launcher_e2e
