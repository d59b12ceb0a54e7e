// The real launcher under test: started with CreateProcessW, its exit code read in full, its
// child (launcher_test_child.exe) reporting what it received into files of a temporary folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "tests/launcher/shared_cases.hpp"
#include "tests/support/case_name.hpp"

namespace quill::launcher_e2e {
namespace {

using Args = std::vector<std::wstring>;

// Under Wine the first process that needs the desktop starts the desktop process as its own
// child. Were that a child inside a launcher's job, closing the job would take the desktop
// (and the notification area) down with it; so make sure it exists before any job does.
const bool desktop_started = ::GetDesktopWindow() != nullptr;

// A batch program that records that it ran, then hands each of its QUILL_COUNT arguments,
// without quotes, to the test child named in QUILL_CHILD, which writes it to argN beside the
// script ("set:" and the value, or "unset" for an empty one). It exits with 7.
const std::string RECORDING_BATCH =
    "@echo off\r\n"
    "echo ran>\"%~dp0batch.ran\"\r\n"
    "if not defined QUILL_COUNT exit /b 8\r\n"
    "set QUILL_N=0\r\n"
    ":next\r\n"
    "if \"%QUILL_N%\"==\"%QUILL_COUNT%\" exit /b 7\r\n"
    "set /a QUILL_N+=1\r\n"
    "set \"QUILL_ARG=%~1\"\r\n"
    "\"%QUILL_CHILD%\" --env QUILL_ARG \"%~dp0arg%QUILL_N%\"\r\n"
    "shift\r\n"
    "goto next\r\n";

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
  std::optional<DWORD> launch(const Args& arguments, const std::wstring& launcher_cwd = {}) const {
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

  // Runs a batch program through the launcher, with the environment that RECORDING_BATCH reads.
  std::optional<DWORD> launch_batch(const std::wstring& program, const Args& batch_arguments,
                                    const std::wstring& launcher_cwd = {}) const {
    Args arguments = options();
    arguments.insert(arguments.end(), {L"--env", L"QUILL_CHILD=" + child, L"--env",
                                       L"QUILL_COUNT=" + std::to_wstring(batch_arguments.size()), L"--", program});
    arguments.insert(arguments.end(), batch_arguments.begin(), batch_arguments.end());
    return launch(arguments, launcher_cwd);
  }

  // What RECORDING_BATCH wrote for an argument: "set:" and the value, "unset" for an empty one.
  static std::wstring recorded(const std::wstring& argument) {
    return argument.empty() ? L"unset" : L"set:" + argument;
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

// Whether the arguments read back are the expected ones; names the first difference briefly
// (the arguments may be thousands of characters long).
testing::AssertionResult same_arguments(const std::optional<Args>& actual, const Args& expected) {
  if (!actual) return testing::AssertionFailure() << "no arguments were written";
  if (actual->size() != expected.size()) {
    return testing::AssertionFailure() << actual->size() << " arguments instead of " << expected.size();
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::wstring& a = (*actual)[i];
    const std::wstring& e = expected[i];
    if (a == e) continue;
    std::size_t at = 0;
    while (at < a.size() && at < e.size() && a[at] == e[at]) ++at;
    return testing::AssertionFailure() << "argument " << i << ": " << a.size() << " characters instead of "
                                       << e.size() << ", first difference at " << at << ": \""
                                       << utf8(a.substr(at, 20)) << "\" instead of \"" << utf8(e.substr(at, 20)) << "\"";
  }
  return testing::AssertionSuccess();
}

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
// (absent: whatever the thread held). The child, when named, would write {temp}\ran.shell. The
// cases that every system shares come from shared_cases.hpp; the ones here are
// Windows' own.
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
  ASSERT_TRUE(write_file(at(L"args.bat"), RECORDING_BATCH));
  ASSERT_TRUE(::CreateDirectoryW(at(L"100%").c_str(), nullptr));
  ASSERT_TRUE(write_file(at(L"100%\\args.bat"), RECORDING_BATCH));
  Args arguments;
  for (const std::wstring& argument : c.arguments) arguments.push_back(expand(argument));

  EXPECT_EQ(launch(arguments, temp.path()), 1u);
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
#define BATCH L"--env", L"QUILL_CHILD={child}", L"--env", L"QUILL_COUNT=1", L"--", L"{temp}\\args.bat"
#define OPTIONS L"--cwd", L"{work}", L"--stdout", L"{out}", L"--stderr", L"{err}"

// The shared cases in UTF-16 with backslashes, then Windows' own.
std::vector<FailureCase> failure_cases() {
  // A shared argument or path as Windows takes it.
  auto windows_form = [](const std::string& text) {
    std::wstring wide = win32::to_utf16_replacing(text);
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    return wide;
  };
  std::vector<FailureCase> cases;
  for (const launcher_cases::ArgumentFailureCase& shared : launcher_cases::argument_failure_cases()) {
    FailureCase c{shared.name, {}, shared.message, shared.code};
    for (const std::string& argument : shared.arguments) c.arguments.push_back(windows_form(argument));
    for (const std::string& path : shared.absent) c.absent.push_back(windows_form(path));
    cases.push_back(std::move(c));
  }
  const std::vector<FailureCase> own{
      FailureCase{"program_without_extension", {OPTIONS, L"--", L"{bin}launcher_test_child"}, INVALID, 2u},
      FailureCase{"program_not_executable", {OPTIONS, L"--", L"{temp}\\notes.txt"}, "Cannot create child process",
                  193u},
      FailureCase{"command_line_too_long", {OPTIONS, CHILD, std::wstring(20000, L'a')},
                  "Cannot build child command line", any_code, {L"{out}"}},
      // Arguments that the command interpreter would not hand to a batch program unchanged.
      FailureCase{"batch_quote_and_ampersand", {OPTIONS, BATCH, L"\"&echo injected>{temp}\\marker"}, INVALID,
                  any_code, {L"{temp}\\batch.ran", L"{temp}\\marker"}},
      FailureCase{"batch_quote_inside", {OPTIONS, BATCH, L"a\"b"}, INVALID, any_code, {L"{temp}\\batch.ran"}},
      FailureCase{"batch_variable", {OPTIONS, BATCH, L"%PATH%"}, INVALID, any_code, {L"{temp}\\batch.ran"}},
      FailureCase{"batch_percent", {OPTIONS, BATCH, L"50%"}, INVALID, any_code, {L"{temp}\\batch.ran"}},
      FailureCase{"batch_line_feed", {OPTIONS, BATCH, L"a\n&echo injected>{temp}\\marker"}, INVALID, any_code,
                  {L"{temp}\\batch.ran", L"{temp}\\marker"}},
      FailureCase{"batch_carriage_return", {OPTIONS, BATCH, L"a\rb"}, INVALID, any_code, {L"{temp}\\batch.ran"}},
      FailureCase{"batch_trailing_backslash", {OPTIONS, BATCH, L"C:\\dir\\"}, INVALID, any_code,
                  {L"{temp}\\batch.ran"}},
      FailureCase{"batch_refused_after_good_ones",
                  {OPTIONS, L"--env", L"QUILL_CHILD={child}", L"--env", L"QUILL_COUNT=3", L"--", L"{temp}\\args.bat",
                   L"a", L"b", L"%TEMP%"},
                  INVALID, any_code, {L"{temp}\\batch.ran"}},
      // Past the interpreter's 8191 characters Wine's cmd.exe runs nothing and exits with 0.
      FailureCase{"batch_command_too_long", {OPTIONS, BATCH, std::wstring(8200, L'x')},
                  "Cannot build child command line", any_code, {L"{temp}\\batch.ran"}},
      FailureCase{"batch_in_a_folder_with_a_percent_sign",
                  {OPTIONS, L"--env", L"QUILL_CHILD={child}", L"--env", L"QUILL_COUNT=1", L"--",
                   L"{temp}\\100%\\args.bat", L"a"},
                  INVALID, any_code, {L"{temp}\\100%\\batch.ran"}}};
  cases.insert(cases.end(), own.begin(), own.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherFailure, testing::ValuesIn(failure_cases()), quill::test::case_name);

#undef BATCH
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

TEST_F(Launcher, ChildStandardInputIsTheNullDeviceNotTheLaunchers) {
  // The launcher's own standard input is a pipe with data waiting in it (and then its end);
  // the child must read none of it, from a character device.
  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", child, L"--stdin", at(L"stdin.bin")});
  ChildProcess running({.program = launcher, .arguments = arguments, .initial_input = "meant for the launcher\n"});
  running.close_input();
  EXPECT_EQ(running.wait(), 0u) << log(err);
  EXPECT_EQ(read_file(at(L"stdin.bin")), "");
  EXPECT_EQ(read_text(at(L"stdin.bin.type")), L"char");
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

class LauncherLogSize : public Launcher, public testing::WithParamInterface<launcher_cases::LogSizeCase> {};

TEST_P(LauncherLogSize, EmptiesOnlyALogPastFiveMebibytes) {
  const launcher_cases::LogSizeCase& c = GetParam();
  const std::wstring& path = c.standard_output ? out : err;
  ASSERT_TRUE(write_file(path, std::string(c.size, 'x')));
  const std::wstring written = win32::to_utf16_replacing(launcher_cases::LOG_SIZE_WRITTEN);
  EXPECT_EQ(launch_child({c.standard_output ? L"--out" : L"--err", written}), 0u);
  EXPECT_TRUE(launcher_cases::holds_what_the_case_expects(c, log(path)));
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherLogSize, testing::ValuesIn(launcher_cases::LOG_SIZE_CASES), quill::test::case_name);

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
  ChildProcess running({.program = launcher, .arguments = arguments, .pipes = false});
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(keeps_growing(child_beat));
  ASSERT_TRUE(keeps_growing(grandchild_beat));

  running.kill(9);
  EXPECT_EQ(running.wait(30000), 9u);
  EXPECT_TRUE(stops_growing(child_beat)) << "the child outlived the launcher";
  EXPECT_TRUE(stops_growing(grandchild_beat)) << "the grandchild outlived the launcher";
}

TEST_F(Launcher, ABatchProgramGetsItsArgumentsUnchangedAndRunsNothingElse) {
  ASSERT_TRUE(write_file(at(L"args.bat"), RECORDING_BATCH));
  // The command interpreter's operators, inside arguments: were any of them read as one, a
  // marker file would appear in the child's folder.
  const Args given{L"",       L"a b",   L" lead and trail ", L"\t",        L"\u00e9\u20ac",    L"\U0001F600",
                   L"a&b",    L"^",     L"|",                L"a|b",       L"<",               L">",
                   L"(",      L")",     L"!PATH!",           L"a,b;c=d",   L"C:\\dir\\file", L"\\\\host\\share",
                   L"&echo injected>marker1",  L"|echo injected>marker2",  L"^&echo injected>marker3",
                   L")&echo injected>marker4", L"&&echo injected>marker5", L"||echo injected>marker6",
                   L"<nul echo injected>marker7"};
  EXPECT_EQ(launch_batch(at(L"args.bat"), given), 7u) << log(err);
  EXPECT_EQ(log(err), "");
  for (std::size_t i = 0; i < given.size(); ++i) {
    EXPECT_EQ(read_text(at(L"arg" + std::to_wstring(i + 1))), recorded(given[i])) << "argument " << i + 1;
  }
  EXPECT_FALSE(exists(at(L"arg" + std::to_wstring(given.size() + 1))));
  for (int marker = 1; marker <= 7; ++marker) {
    const std::wstring name = L"marker" + std::to_wstring(marker);
    EXPECT_FALSE(exists(work + L"\\" + name) || exists(at(name))) << utf8(name);
  }
}

// A batch program named in a way that Windows still reads as one.
struct BatchNameCase {
  const char* name;
  const wchar_t* file;     // the script as written to the disk
  const wchar_t* program;  // the path given to the launcher
};

// Names the case in failure messages.
void PrintTo(const BatchNameCase& c, std::ostream* os) { *os << c.name; }

class LauncherBatchName : public Launcher, public testing::WithParamInterface<BatchNameCase> {};

TEST_P(LauncherBatchName, IsRunByTheCommandInterpreterWithItsArgumentsQuoted) {
  ASSERT_TRUE(write_file(at(GetParam().file), RECORDING_BATCH));
  EXPECT_EQ(launch_batch(at(GetParam().program), {L"a&echo injected>marker"}), 7u) << log(err);
  EXPECT_EQ(read_text(at(L"arg1")), L"set:a&echo injected>marker");
  EXPECT_FALSE(exists(work + L"\\marker"));
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherBatchName,
                         testing::Values(BatchNameCase{"cmd_upper_case", L"ARGS.CMD", L"ARGS.CMD"},
                                         BatchNameCase{"bat_mixed_case", L"args.Bat", L"args.Bat"},
                                         BatchNameCase{"trailing_dot", L"args.bat", L"args.bat."},
                                         BatchNameCase{"trailing_dots_and_blank", L"args.bat", L"args.bat. ."}),
                         quill::test::case_name);

TEST_F(Launcher, ARelativeProgramPathResolvesAgainstTheLaunchersCurrentDirectory) {
  // The same relative path exists under the launcher's current directory (the temporary
  // folder) and under the child's working folder; the first one must run.
  for (const std::wstring& base : {temp.path(), work}) {
    ASSERT_TRUE(::CreateDirectoryW((base + L"\\rel").c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(child.c_str(), (base + L"\\rel\\child.exe").c_str(), TRUE));
  }
  ASSERT_TRUE(write_file(at(L"rel\\args.bat"), RECORDING_BATCH));
  ASSERT_TRUE(write_file(work + L"\\rel\\args.bat", "@echo decoy>\"%~dp0decoy.ran\"\r\n"));

  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", L"rel\\child.exe", L"--self", at(L"self")});
  EXPECT_EQ(launch(arguments, temp.path().c_str()), 0u) << log(err);
  EXPECT_EQ(read_text(at(L"self")), at(L"rel\\child.exe"));

  EXPECT_EQ(launch_batch(L"rel\\args.bat", {L"x"}, temp.path().c_str()), 7u) << log(err);
  EXPECT_EQ(read_text(at(L"rel\\arg1")), L"set:x");
  EXPECT_FALSE(exists(work + L"\\rel\\decoy.ran"));
}

TEST_F(Launcher, TheLongestWorstCaseCommandLineByTheEstimateReachesTheChildExactly) {
  // Quotes and backslashes before them or at the end: every character of the argument is
  // doubled, as the estimate allows for, and the line goes to CreateProcessW as it is. The
  // launcher's own command line holds the same argument, so its options are kept short (paths
  // relative to its current directory) to leave that line within the system's limit too; the
  // long path of the dump file takes room that would otherwise go to the argument.
  const std::wstring dump = at(L"argv");
  const Args head{L"--cwd", L".", L"--stdout", L"o.log", L"--stderr", L"e.log", L"--", child, L"--argv", dump};
  std::size_t estimate = 2 * child.size() + 3 + (2 * 6 + 4) + (2 * dump.size() + 4);
  const std::size_t longest = (32766 - estimate - 4) / 2;
  ASSERT_EQ(estimate + 2 * longest + 4, 32765u);
  std::wstring worst(longest, L'\\');
  for (std::size_t i = 0; i < longest; ++i) {
    if ((longest - 1 - i) % 2 == 1) worst[i] = L'"';  // ...\"\"\ : a backslash last
  }
  Args arguments = head;
  arguments.push_back(worst);
  const std::wstring own_line = command_line(launcher, arguments);
  ASSERT_LE(own_line.size() + 1, 32767u) << "the launcher's own command line cannot carry the argument";

  EXPECT_EQ(launch(arguments, temp.path().c_str()), 0u) << log(at(L"e.log"));
  const Args expected{child, L"--argv", dump, worst};
  EXPECT_TRUE(same_arguments(read_arguments(dump + L".shell"), expected)) << "CommandLineToArgvW";
  EXPECT_TRUE(same_arguments(read_arguments(dump + L".crt"), expected)) << "C runtime argv";
  EXPECT_EQ(log(at(L"e.log")), "");
}

TEST_F(Launcher, RelativeBackslashLogPathsGetTheirFoldersUnderTheLaunchersCurrentDirectory) {
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", L"logs\\a\\out.log", L"--stderr", L"logs\\b\\c\\err.log", L"--",
                    child, L"--out", L"o", L"--err", L"e"},
                   temp.path().c_str()),
            0u);
  EXPECT_EQ(log(at(L"logs\\a\\out.log")), "o");
  EXPECT_EQ(log(at(L"logs\\b\\c\\err.log")), "e");
  EXPECT_FALSE(exists(work + L"\\logs"));

  // With forward slashes nothing is created, as before.
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", L"fwd/x/out.log", L"--stderr", err, L"--", child, L"--err", L"e"},
                   temp.path().c_str()),
            0u);
  EXPECT_FALSE(exists(at(L"fwd")));
  EXPECT_EQ(log(err), failure_line("stdout log unavailable; using NUL", ERROR_PATH_NOT_FOUND) + "e");
}

TEST_F(Launcher, LogPathsLongerThan260CharactersWork) {
  std::wstring folder = temp.path();
  while (folder.size() < 300) folder += L"\\" + std::wstring(40, L'd');
  const std::wstring long_out = folder + L"\\out.log";
  const std::wstring long_err = folder + L"\\err.log";
  EXPECT_EQ(launch({L"--cwd", work, L"--stdout", long_out, L"--stderr", long_err, L"--", child, L"--out", L"o",
                    L"--err", L"e"}),
            0u);
  // Read back by the prefix that needs no long-path awareness of this test program.
  EXPECT_EQ(log(L"\\\\?\\" + long_out), "o");
  EXPECT_EQ(log(L"\\\\?\\" + long_err), "e");
}

TEST_F(Launcher, APipeAsTheOutputLogGetsTheChildsOutput) {
  // Append-only access is for disk files: on a pipe its bit would mean "create an instance".
  const std::wstring name = L"\\\\.\\pipe\\quill-launcher-test-" + std::to_wstring(::GetCurrentProcessId());
  const win32::unique_hfile server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                                      0, 65536, 0, nullptr));
  ASSERT_TRUE(server);
  const std::optional<DWORD> code = launch({L"--cwd", work, L"--stdout", name, L"--stderr", err, L"--", child,
                                            L"--out", L"through the pipe", L"--exit", L"3"});
  ::ConnectNamedPipe(server.get(), nullptr);
  std::string received;
  char buffer[256];
  DWORD got = 0;
  while (::ReadFile(server.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) received.append(buffer, got);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(received, "through the pipe");
  EXPECT_EQ(log(err), "");
}

TEST_F(Launcher, TheChildInheritsOnlyItsStandardHandles) {
  // This driver leaks the write end of a pipe to the launcher and tells the child its value.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  win32::unique_handle read_end;
  win32::unique_handle write_end;
  ASSERT_TRUE(::CreatePipe(read_end.put(), write_end.put(), &inheritable, 0));
  ASSERT_TRUE(::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0));
  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", child, L"--handle",
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(write_end.get())), at(L"handle")});
  std::optional<DWORD> code;
  {
    ChildProcess running({.program = launcher, .arguments = arguments, .pipes = false, .inherit_handles = true});
    code = running.wait(30000);
  }
  write_end.reset();
  DWORD waiting = 0;
  ::PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &waiting, nullptr);

  EXPECT_EQ(code, 0u) << log(err);
  EXPECT_EQ(read_text(at(L"handle")), L"none") << "the value names a handle in the child";
  EXPECT_EQ(waiting, 0u) << "the child wrote into the leaked pipe";
}

// The error mode a child of this process starts with while this process holds mode.
std::optional<UINT> error_mode_of_a_child(UINT mode, const std::wstring& child, const std::wstring& file) {
  const UINT before = ::SetErrorMode(mode);
  const std::optional<DWORD> code = run_to_end(child, {L"--error-mode", file});
  ::SetErrorMode(before);
  const std::optional<std::wstring> text = read_text(file);
  if (code != 0u || !text) return std::nullopt;
  return static_cast<UINT>(std::wcstoul(text->c_str(), nullptr, 10));
}

TEST_F(Launcher, TheChildStartsWithTheErrorModeThatShowsNoBoxes) {
  const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  // Windows hands a process's error mode to its children; Wine 8 starts every process with 0
  // (the probe below shows which holds here).
  const std::optional<UINT> inherited = error_mode_of_a_child(wanted, child, at(L"probe"));
  ASSERT_TRUE(inherited);
  if ((*inherited & wanted) != wanted) {
    GTEST_SKIP() << "this system does not hand the error mode to a child (a child of a process with mode "
                 << wanted << " starts with " << *inherited << ")";
  }
  EXPECT_EQ(launch_child({L"--error-mode", at(L"mode")}), 0u) << log(err);
  const std::optional<std::wstring> mode = read_text(at(L"mode"));
  ASSERT_TRUE(mode);
  EXPECT_EQ(std::wcstoul(mode->c_str(), nullptr, 10) & wanted, wanted) << utf8(*mode);
}

TEST_F(Launcher, AChildWhoseImportIsMissingEndsAndItsCodeComesBack) {
  const std::wstring program = beside_this_exe(L"launcher_missing_import_child.exe");
  ASSERT_TRUE(exists(program));
  ASSERT_FALSE(exists(beside_this_exe(L"liblauncher_absent_dll.dll")));
  Args arguments = options();
  arguments.insert(arguments.end(), {L"--", program});
  EXPECT_EQ(launch(arguments), 0xC0000135u) << "STATUS_DLL_NOT_FOUND";
  EXPECT_EQ(log(err), "");
}

TEST(LauncherManifest, BothProgramsDeclareLongPathAwareness) {
  for (const wchar_t* name : {L"launcher.exe", L"quillmere_tray.exe"}) {
    HMODULE module = ::LoadLibraryExW(beside_this_exe(name).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << utf8(name);
    HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr) << utf8(name);
    const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(module, found))),
                               ::SizeofResource(module, found));
    ::FreeLibrary(module);
    EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
                            "</longPathAware>"),
              std::string::npos)
        << utf8(name);
  }
}

}  // namespace
}  // namespace quill::launcher_e2e
