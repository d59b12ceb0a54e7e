// The real Linux launcher under test: started with fork and execve, its exit status read
// whole, its child (launcher_test_child) reporting what it received into files of a temporary
// folder. The launcher keeps its child's tree in one of two ways: a PID namespace of its own
// (where the machine allows it; the default) or, with QUILLMERE_LAUNCHER_NO_NAMESPACE set, a
// child subreaper with the child in a process group of its own. What could differ between
// them runs on both.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e_support.hpp"
#include "launcher/failure_line.hpp"
#include "tests/launcher/shared_cases.hpp"
#include "tests/support/case_name.hpp"

namespace quill::launcher_e2e {
namespace {

using Clock = std::chrono::steady_clock;

using launcher_cases::FIVE_MIB;

// How the launcher is asked to keep its child's tree.
enum class Path {
  own_choice,  // the fallback variable unset: the launcher takes namespaces where it can
  namespaces,  // the same, and the test is skipped where the machine refuses namespaces
  fallback,    // QUILLMERE_LAUNCHER_NO_NAMESPACE=1
};

// The path's name in test names and messages.
const char* path_name(Path path) {
  switch (path) {
    case Path::own_choice: return "own_choice";
    case Path::namespaces: return "namespaces";
    case Path::fallback: return "fallback";
  }
  return "?";
}

// Names the path in failure messages.
void PrintTo(Path path, std::ostream* os) { *os << path_name(path); }

// The line the launcher appends for a failure with a known code.
std::string failure_line(std::string_view message, int code) {
  return "launcher: " + std::string(message) + " (errno " + std::to_string(code) + ")\n";
}

// Whether text is exactly one failure line with the message and any code.
testing::AssertionResult is_failure_line(const std::string& text, std::string_view message) {
  if (std::regex_match(text, std::regex("launcher: " + std::string(message) + R"( \(errno [0-9]+\)\n)"))) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "not one line \"launcher: " << message << " (errno N)\": \"" << text << "\"";
}

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exists(launcher)) << launcher;
    ASSERT_TRUE(exists(child)) << child;
    ASSERT_TRUE(make_folder(work));
  }

  // Skips the test when the machine cannot take the path; call from SetUp.
  void take_path(Path path) {
    path_ = path;
    if (path == Path::namespaces && namespaces_refused()) GTEST_SKIP() << *namespaces_refused();
  }

  // A path in the test's own folder.
  std::string at(const std::string& name) const { return temp.path() + "/" + name; }

  // The three required options with the fixture's folder and logs.
  Args options() const { return {"--cwd", work, "--stdout", out, "--stderr", err}; }

  // This process's environment with the fallback variable as the path wants it, and extra entries.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> entries = environment_without({NO_NAMESPACE_VARIABLE});
    if (path_ == Path::fallback) entries.push_back(std::string(NO_NAMESPACE_VARIABLE) + "=1");
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
  }

  // How to start the launcher with exactly these arguments.
  ProcessOptions launcher_with(const Args& arguments, const std::string& launcher_cwd = {},
                               const std::vector<std::string>& extra_environment = {}) const {
    return {.program = launcher, .arguments = arguments, .environment = environment(extra_environment),
            .working_directory = launcher_cwd};
  }

  // Runs the launcher with exactly these arguments, from its own current directory if given.
  std::optional<int> launch(const Args& arguments, const std::string& launcher_cwd = {}) const {
    return run_to_end(launcher_with(arguments, launcher_cwd));
  }

  // The required options, extra ones, then the test child and its arguments.
  Args child_command(const Args& child_arguments, const Args& extra_options = {}) const {
    Args arguments = options();
    arguments.insert(arguments.end(), extra_options.begin(), extra_options.end());
    arguments.push_back("--");
    arguments.push_back(child);
    arguments.insert(arguments.end(), child_arguments.begin(), child_arguments.end());
    return arguments;
  }

  // Runs the test child through the launcher with the required options and then extra ones.
  std::optional<int> launch_child(const Args& child_arguments, const Args& extra_options = {}) const {
    return launch(child_command(child_arguments, extra_options));
  }

  // Content of a log, or a marker when it does not exist.
  static std::string log(const std::string& path) { return read_file(path).value_or("<missing>"); }

  TempFolder temp;
  Path path_ = Path::own_choice;
  const std::string launcher = beside_this_exe("launcher");
  const std::string child = beside_this_exe("launcher_test_child");
  const std::string work = at("work");
  const std::string out = at("out.log");
  const std::string err = at("err.log");
};

// A test run once on each path.
class LauncherOnPath : public Launcher, public testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    take_path(GetParam());
    if (!IsSkipped()) Launcher::SetUp();
  }
};

// Names a path case.
std::string path_case_name(const testing::TestParamInfo<Path>& info) { return path_name(info.param); }

// A table of cases, each run on both paths.
template <class Case>
class LauncherTable : public Launcher, public testing::WithParamInterface<std::tuple<Path, Case>> {
 protected:
  void SetUp() override {
    take_path(std::get<0>(this->GetParam()));
    if (!IsSkipped()) Launcher::SetUp();
  }
  // The case of this run.
  const Case& the_case() const { return std::get<1>(this->GetParam()); }
};

// Names a case of a table on both paths: the path, then the case.
struct PathAndCaseName {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<std::tuple<Path, Case>>& info) const {
    return std::string(path_name(std::get<0>(info.param))) + "_" + test::test_name(std::get<1>(info.param).name);
  }
};

// Both paths, for a table.
const auto BOTH_PATHS = testing::Values(Path::namespaces, Path::fallback);

// --- What the child gets -----------------------------------------------------------------

TEST_F(Launcher, ChildReadsBackEveryArgumentExactly) {
  // The child runs from a folder whose name has a blank and a non-ASCII letter.
  const std::string folder = at("dir with blank \u00e9");
  ASSERT_TRUE(make_folder(folder));
  const std::string program = folder + "/child copy";
  ASSERT_TRUE(copy_file(child, program));
  const std::string dump = at("argv");
  const Args given{"",      " ",        "a b",     "\t",    "a\nb",       "\"",          "'",    "a\"b c'd",
                   "a\\b",  "tail\\",   "\\",      "$HOME", "*",          "\u00e9\u20ac", "\U0001F600",
                   "\xff\xfe not UTF-8", "--",     "--cwd", "--env",      "A=1",         std::string(10000, 'x')};
  Args arguments = options();
  arguments.insert(arguments.end(), {"--", program, "--argv", dump});
  arguments.insert(arguments.end(), given.begin(), given.end());
  ASSERT_EQ(launch(arguments), 0) << log(err);

  Args expected{program, "--argv", dump};
  expected.insert(expected.end(), given.begin(), given.end());
  EXPECT_EQ(read_arguments(dump), expected);
  EXPECT_EQ(log(err), "");
}

TEST_F(Launcher, EnvironmentChangesReachTheChildInTurn) {
  const std::vector<std::pair<std::string, std::string>> checks{
      {"QUILL_E2E_SET", "set:value \u00e9"},  {"QUILL_E2E_SPLIT", "set:a=b"},   {"QUILL_E2E_EMPTY_TAIL", "set:="},
      {"QUILL_E2E_REMOVED", "unset"},         {"QUILL_E2E_TWICE", "set:2"},     {"QUILL_E2E_SET_THEN_REMOVED", "unset"},
      {"QUILL_E2E_REMOVED_THEN_SET", "set:again"}, {"QUILL_E2E_ABSENT", "unset"}, {"QUILL_E2E_KEPT", "set:inherited"}};
  const Args changes{"--env", "QUILL_E2E_SET=value \u00e9",  "--env", "QUILL_E2E_SPLIT=a=b",
                     "--env", "QUILL_E2E_EMPTY_TAIL==",      "--env", "QUILL_E2E_REMOVED=",
                     "--env", "QUILL_E2E_TWICE=1",           "--env", "QUILL_E2E_TWICE=2",
                     "--env", "QUILL_E2E_SET_THEN_REMOVED=1", "--env", "QUILL_E2E_SET_THEN_REMOVED=",
                     "--env", "QUILL_E2E_REMOVED_THEN_SET=", "--env", "QUILL_E2E_REMOVED_THEN_SET=again",
                     "--env", "QUILL_E2E_ABSENT="};
  Args child_arguments;
  for (const auto& [name, expected] : checks) child_arguments.insert(child_arguments.end(), {"--env", name, at(name)});
  const std::optional<int> code =
      run_to_end(launcher_with(child_command(child_arguments, changes), {},
                               {"QUILL_E2E_REMOVED=present", "QUILL_E2E_KEPT=inherited",
                                "QUILL_E2E_REMOVED_THEN_SET=before"}));
  ASSERT_EQ(code, 0) << log(err);
  for (const auto& [name, expected] : checks) EXPECT_EQ(log(at(name)), expected) << name;
  EXPECT_EQ(log(err), "");
}

TEST_F(Launcher, TheChildRunsInTheGivenFolder) {
  const std::string folder = at("work dir \u00e9");
  ASSERT_TRUE(make_folder(folder));
  EXPECT_EQ(launch_child({"--cwd", at("cwd")}, {"--cwd", folder}), 0) << log(err);
  EXPECT_EQ(log(at("cwd")), folder);
}

TEST_F(Launcher, ARelativeFolderNamedLikeTheEndOfOptionsIsTakenFromTheLaunchersCurrentDirectory) {
  ASSERT_TRUE(make_folder(at("--")));
  EXPECT_EQ(launch({"--cwd", "--", "--stdout", out, "--stderr", err, "--", child, "--cwd", at("cwd")}, temp.path()), 0)
      << log(err);
  EXPECT_EQ(log(at("cwd")), at("--"));
}

TEST_F(Launcher, ARelativeProgramPathResolvesAgainstTheLaunchersCurrentDirectoryNotTheChilds) {
  // The same relative path exists under the launcher's current directory (the temporary
  // folder) and under the child's working folder; the first one must run.
  for (const std::string& base : {temp.path(), work}) {
    ASSERT_TRUE(make_folder(base + "/rel"));
    ASSERT_TRUE(copy_file(child, base + "/rel/child"));
  }
  EXPECT_EQ(launch({"--cwd", work, "--stdout", out, "--stderr", err, "--", "rel/child", "--self", at("self")},
                   temp.path()),
            0)
      << log(err);
  EXPECT_EQ(log(at("self")), at("rel/child"));
}

TEST_P(LauncherOnPath, ChildStandardInputIsTheNullDeviceNotTheLaunchers) {
  // The launcher's own standard input is a pipe with data waiting in it (and then its end).
  ProcessOptions started = launcher_with(child_command({"--stdin", at("stdin")}));
  started.input = "meant for the launcher\n";
  EXPECT_EQ(run_to_end(started), 0) << log(err);
  EXPECT_EQ(log(at("stdin")), "");
  EXPECT_EQ(log(at("stdin.type")), "char");
  EXPECT_EQ(log(at("stdin.path")), "/dev/null");
}

TEST_P(LauncherOnPath, TheChildInheritsOnlyDescriptorsZeroToTwo) {
  // This test leaks the write end of a pipe and a descriptor far up to the launcher (neither
  // closes on exec).
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const linux::unique_fd read_end(ends[0]);
  linux::unique_fd write_end(ends[1]);
  rlimit descriptors{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
  const int far = static_cast<int>(std::min<rlim_t>(1000, descriptors.rlim_cur - 1));
  const linux::unique_fd far_up(::fcntl(write_end.get(), F_DUPFD, far));
  ASSERT_TRUE(far_up);
  ASSERT_EQ(::fcntl(read_end.get(), F_SETFD, FD_CLOEXEC), 0);

  // The leak is real: started directly, the child sees both.
  ASSERT_EQ(run_to_end({.program = child, .arguments = {"--fds", at("direct")}}), 0);
  const std::string direct = " " + log(at("direct")) + " ";
  for (int leaked : {write_end.get(), far_up.get()}) {
    ASSERT_NE(direct.find(" " + std::to_string(leaked) + " "), std::string::npos) << leaked << " not in" << direct;
  }

  EXPECT_EQ(launch_child({"--fds", at("fds")}), 0) << log(err);
  EXPECT_EQ(log(at("fds")), "0 1 2");
}

TEST_P(LauncherOnPath, TheChildStartsWithNoSignalBlockedOrIgnored) {
  // The launcher itself starts with none (the test's start resets them).
  EXPECT_EQ(launch_child({"--signals", at("signals")}), 0) << log(err);
  EXPECT_EQ(log(at("signals")), "blocked:\nignored:\n");
}

TEST_P(LauncherOnPath, TheChildKeepsTheUserAndGroupIds) {
  EXPECT_EQ(launch_child({"--ids", at("ids"), "--userns", at("userns")}), 0) << log(err);
  std::istringstream ids(log(at("ids")));
  long pid = 0, ppid = 0, pgid = 0, sid = 0, uid = -1, gid = -1;
  ASSERT_TRUE(ids >> pid >> ppid >> pgid >> sid >> uid >> gid) << log(at("ids"));
  EXPECT_EQ(uid, static_cast<long>(::getuid()));
  EXPECT_EQ(gid, static_cast<long>(::getgid()));
  // Root makes its PID namespace without a user namespace, so that the child keeps root's
  // powers over the system's files; only an unprivileged launcher needs one of its own.
  const std::string own = link_target("/proc/self/ns/user");
  if (GetParam() == Path::fallback || running_as_root()) {
    EXPECT_EQ(log(at("userns")), own) << "the child is in a user namespace of its own";
  } else {
    EXPECT_NE(log(at("userns")), own);
  }
}

// The fallback variable as the launcher's environment holds it, and the path it must take.
struct PathChoiceCase {
  const char* name;
  std::optional<std::string> variable;  // the value; nothing: unset
  bool forced_fallback;
};

// Names the case in failure messages.
void PrintTo(const PathChoiceCase& c, std::ostream* os) { *os << c.name; }

class LauncherPathChoice : public Launcher, public testing::WithParamInterface<PathChoiceCase> {};

TEST_P(LauncherPathChoice, TheChildTellsWhichPathRan) {
  const PathChoiceCase& c = GetParam();
  std::vector<std::string> entries = environment_without({NO_NAMESPACE_VARIABLE});
  if (c.variable) entries.push_back(std::string(NO_NAMESPACE_VARIABLE) + "=" + *c.variable);
  ProcessOptions started = launcher_with(child_command({"--ids", at("ids")}));
  started.environment = entries;
  Process running(started);
  ASSERT_TRUE(running.started());
  ASSERT_EQ(running.wait(), 0) << log(err);

  std::istringstream ids(log(at("ids")));
  long pid = 0, ppid = 0, pgid = 0;
  ASSERT_TRUE(ids >> pid >> ppid >> pgid) << log(at("ids"));
  if (!c.forced_fallback && !namespaces_refused()) {
    EXPECT_EQ(pid, 2) << "the child is process 2 of a new PID namespace";
    EXPECT_EQ(ppid, 1) << "under the namespace's init";
  } else {
    EXPECT_NE(pid, 2);
    EXPECT_EQ(ppid, running.pid()) << "the launcher's own child";
    EXPECT_EQ(pgid, pid) << "in a process group of its own";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherPathChoice,
                         testing::Values(PathChoiceCase{"unset", std::nullopt, false},
                                         PathChoiceCase{"empty", "", false},
                                         PathChoiceCase{"one", "1", true},
                                         PathChoiceCase{"any_word", "no", true}),
                         quill::test::case_name);

// --- Logs ----------------------------------------------------------------------------------

TEST_F(Launcher, ChildWritesAreAppendedToTheLogs) {
  ASSERT_TRUE(write_file(out, "old out\n"));
  ASSERT_TRUE(write_file(err, "old err\n"));
  EXPECT_EQ(launch_child({"--out", "new out \u00e9", "--err", "new err"}), 0);
  EXPECT_EQ(log(out), "old out\nnew out \u00e9");
  EXPECT_EQ(log(err), "old err\nnew err");
}

TEST_F(Launcher, BothLogsAreCreatedWhenTheChildWritesNothing) {
  EXPECT_EQ(launch_child({}), 0);
  EXPECT_EQ(log(out), "");
  EXPECT_EQ(log(err), "");
}

TEST_F(Launcher, OutputAndErrorOnOneFileKeepEveryWrite) {
  const std::string both = at("both.log");
  ASSERT_TRUE(write_file(both, "start\n"));
  EXPECT_EQ(launch({"--cwd", work, "--stdout", both, "--stderr", both, "--", child, "--out", "o1 ", "--err", "e1 ",
                    "--out", "o2 ", "--err", "e2 ", "--exit", "4"}),
            4);
  EXPECT_EQ(log(both), "start\no1 e1 o2 e2 ");
}

class LauncherLogSize : public Launcher, public testing::WithParamInterface<launcher_cases::LogSizeCase> {};

TEST_P(LauncherLogSize, EmptiesOnlyALogPastFiveMebibytes) {
  const launcher_cases::LogSizeCase& c = GetParam();
  const std::string& path = c.standard_output ? out : err;
  ASSERT_TRUE(write_file(path, std::string(c.size, 'x')));
  const std::string written = launcher_cases::LOG_SIZE_WRITTEN;
  EXPECT_EQ(launch_child({c.standard_output ? "--out" : "--err", written}), 0);
  EXPECT_TRUE(launcher_cases::holds_what_the_case_expects(c, log(path)));
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherLogSize, testing::ValuesIn(launcher_cases::LOG_SIZE_CASES), quill::test::case_name);

TEST_F(Launcher, CreatesMissingFoldersOfLogPaths) {
  const std::string deep_out = at("a/b/c/out.log");
  const std::string deep_err = at("d/e/err.log");
  EXPECT_EQ(launch({"--cwd", work, "--stdout", deep_out, "--stderr", deep_err, "--", child, "--out", "o", "--err", "e"}),
            0);
  EXPECT_EQ(log(deep_out), "o");
  EXPECT_EQ(log(deep_err), "e");
}

TEST_F(Launcher, RelativeLogPathsGetTheirFoldersUnderTheLaunchersCurrentDirectory) {
  EXPECT_EQ(launch({"--cwd", work, "--stdout", "logs/a/out.log", "--stderr", "logs/b/c/err.log", "--", child, "--out",
                    "o", "--err", "e"},
                   temp.path()),
            0);
  EXPECT_EQ(log(at("logs/a/out.log")), "o");
  EXPECT_EQ(log(at("logs/b/c/err.log")), "e");
  EXPECT_FALSE(exists(work + "/logs"));
}

// A --stdout that cannot be opened, the code of its report line, and the error log that must
// keep that line.
struct UnopenableLogCase {
  const char* name;
  const char* stdout_log;  // under the temporary folder
  int code;
  const char* error_log = "err.log";  // under the temporary folder
  std::size_t error_log_size = 0;     // of x's written there first; 0: it does not exist
};

// Names the case in failure messages.
void PrintTo(const UnopenableLogCase& c, std::ostream* os) { *os << c.name; }

class LauncherUnopenableStdout : public Launcher, public testing::WithParamInterface<UnopenableLogCase> {};

TEST_P(LauncherUnopenableStdout, IsReportedAndTheChildStillRunsWithTheNullDevice) {
  const UnopenableLogCase& c = GetParam();
  ASSERT_TRUE(write_file(at("file"), "a regular file\n"));
  const std::string error_log = at(c.error_log);
  if (c.error_log_size > 0) {
    ASSERT_TRUE(write_file(error_log, std::string(c.error_log_size, 'x')));
  }
  EXPECT_EQ(launch({"--cwd", work, "--stdout", at(c.stdout_log), "--stderr", error_log, "--", child, "--out", "lost",
                    "--err", "after the report", "--exit", "6"}),
            6);
  EXPECT_EQ(log(error_log), failure_line(STDOUT_LOG_UNAVAILABLE, c.code) + "after the report");
  EXPECT_EQ(log(at("file")), "a regular file\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherUnopenableStdout,
    testing::Values(UnopenableLogCase{"a_folder", "work", EISDIR},
                    UnopenableLogCase{"under_a_regular_file", "file/out.log", ENOTDIR},
                    UnopenableLogCase{"under_a_regular_file_deeper", "file/x/out.log", ENOTDIR},
                    // The line goes to the error log as the child finds it: after it was emptied...
                    UnopenableLogCase{"error_log_past_five_mib", "work", EISDIR, "err.log", FIVE_MIB + 1},
                    // ...and once its folders were made.
                    UnopenableLogCase{"error_log_in_a_missing_folder", "work", EISDIR, "new/logs/err.log"}),
    quill::test::case_name);

TEST_F(Launcher, AnUnopenableStderrLogFallsBackSilently) {
  for (const std::string& unopenable : {work, at("file/err.log")}) {
    ASSERT_TRUE(write_file(at("file"), "a regular file\n"));
    ASSERT_TRUE(write_file(out, ""));
    EXPECT_EQ(launch({"--cwd", work, "--stdout", out, "--stderr", unopenable, "--", child, "--out", "o", "--err",
                      "lost", "--exit", "2"}),
              2)
        << unopenable;
    EXPECT_EQ(log(out), "o") << unopenable;
    EXPECT_EQ(log(at("file")), "a regular file\n");
  }
}

TEST_F(Launcher, AFifoAsTheOutputLogGetsTheChildsOutput) {
  const std::string fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened for reading first and without waiting, so that the launcher's opening for writing
  // finds a reader.
  const linux::unique_fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  EXPECT_EQ(launch({"--cwd", work, "--stdout", fifo, "--stderr", err, "--", child, "--out", "through the fifo",
                    "--exit", "3"}),
            3);
  std::string received;
  char buffer[256];
  ssize_t got;
  while ((got = ::read(reader.get(), buffer, sizeof(buffer))) > 0) received.append(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(received, "through the fifo");
  EXPECT_EQ(log(err), "");
}

TEST_F(Launcher, ALauncherWaitingForAFifoLogsReaderEndsOnSIGTERM) {
  // Opening a FIFO for writing waits for a reader; nothing has started yet, so a stop request
  // ends the launcher there.
  const std::string fifo = at("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Process running(launcher_with({"--cwd", work, "--stdout", fifo, "--stderr", err, "--", child, "--argv", at("ran")}));
  ASSERT_TRUE(running.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  running.signal(SIGTERM);
  EXPECT_EQ(running.wait(10000), -SIGTERM);
  EXPECT_FALSE(exists(at("ran")));
}

TEST_F(Launcher, ALauncherStartedWithoutStandardDescriptorsStillGivesTheChildItsThree) {
  // Its own logs and pipes must not take the numbers 0, 1 and 2 that the child's streams get.
  ProcessOptions started = launcher_with(child_command({"--stdin", at("stdin"), "--out", "o", "--err", "e"}));
  started.standard_descriptors_closed = true;
  EXPECT_EQ(run_to_end(started), 0) << log(err);
  EXPECT_EQ(log(at("stdin.path")), "/dev/null");
  EXPECT_EQ(log(out), "o");
  EXPECT_EQ(log(err), "e");
}

// --- Exit status ---------------------------------------------------------------------------

// What the child does at its end, and the launcher's exit status for it.
struct ExitCase {
  const char* name;
  Args child_arguments;
  int status;
};

// Names the case in failure messages.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class LauncherExitStatus : public LauncherTable<ExitCase> {};

TEST_P(LauncherExitStatus, IsTheChildsOwnOrOneHundredTwentyEightPlusItsSignal) {
  EXPECT_EQ(launch_child(the_case().child_arguments), the_case().status);
  EXPECT_EQ(log(err), "") << "the child's end is no failure of the launcher";
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherExitStatus,
                         testing::Combine(BOTH_PATHS,
                                          testing::Values(ExitCase{"exit_0", {"--exit", "0"}, 0},
                                                          ExitCase{"exit_1", {"--exit", "1"}, 1},
                                                          ExitCase{"exit_3", {"--exit", "3"}, 3},
                                                          ExitCase{"exit_255", {"--exit", "255"}, 255},
                                                          ExitCase{"sigkill", {"--signal", "9"}, 137},
                                                          ExitCase{"sigsegv", {"--signal", "11"}, 139},
                                                          ExitCase{"sigterm", {"--signal", "15"}, 143})),
                         PathAndCaseName{});

// --- Failures ------------------------------------------------------------------------------

// A failure that only the child can meet, before exec: its set-up and the code of the line.
struct ChildFailureCase {
  const char* name;
  enum { program_without_execute_bit, text_without_interpreter_line, missing_interpreter, cwd_not_enterable } kind;
  int code;
};

// Names the case in failure messages.
void PrintTo(const ChildFailureCase& c, std::ostream* os) { *os << c.name; }

class LauncherChildFailure : public LauncherTable<ChildFailureCase> {};

TEST_P(LauncherChildFailure, IsTheLaunchersFailureNotTheChildsExitStatus) {
  const ChildFailureCase& c = the_case();
  // Each program here, were it run at all, would leave {temp}/ran behind.
  const std::string ran = at("ran");
  std::string program = child;
  std::string cwd = work;
  switch (c.kind) {
    case ChildFailureCase::program_without_execute_bit:
      program = at("no-x");
      ASSERT_TRUE(copy_file(child, program, 0644));
      break;
    case ChildFailureCase::text_without_interpreter_line:
      // A shell would run it (as execvp does on ENOEXEC); the launcher must not.
      program = at("script");
      ASSERT_TRUE(write_file(program, "echo ran >'" + ran + "'\nexit 0\n", 0755));
      break;
    case ChildFailureCase::missing_interpreter:
      program = at("script");
      ASSERT_TRUE(write_file(program, "#!" + at("no-such-interpreter") + "\necho ran >'" + ran + "'\n", 0755));
      break;
    case ChildFailureCase::cwd_not_enterable:
      if (running_as_root()) GTEST_SKIP() << "root enters a folder without search permission";
      cwd = at("locked");
      ASSERT_TRUE(make_folder(cwd, 0600));
      break;
  }
  EXPECT_EQ(launch({"--cwd", cwd, "--stdout", out, "--stderr", err, "--", program, "--argv", ran}), 1);
  EXPECT_EQ(log(err), failure_line(CANNOT_CREATE_CHILD, c.code));
  EXPECT_FALSE(exists(ran)) << "the child's code ran";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherChildFailure,
    testing::Combine(BOTH_PATHS,
                     testing::Values(
                         ChildFailureCase{"program_without_execute_bit", ChildFailureCase::program_without_execute_bit, EACCES},
                         ChildFailureCase{"text_without_interpreter_line", ChildFailureCase::text_without_interpreter_line,
                                          ENOEXEC},
                         ChildFailureCase{"missing_interpreter", ChildFailureCase::missing_interpreter, ENOENT},
                         ChildFailureCase{"cwd_without_search_permission", ChildFailureCase::cwd_not_enterable, EACCES})),
    PathAndCaseName{});

TEST_F(Launcher, ALauncherThatMayStartNoProcessSaysSoAndExitsWithOne) {
  // A user at its limit of processes: neither the namespace's init nor the fallback's child can
  // be made. Root passes over the limit, so the launcher runs as an unprivileged user.
  const RunAs user = unprivileged_user();
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  ProcessOptions started = launcher_with(child_command({"--argv", at("ran")}));
  started.user = user;
  started.process_limit = 1;
  const std::optional<int> status = run_to_end(started);
  if (status == 125 || status == 127) GTEST_SKIP() << "user " << user.uid << " cannot run the programs of this build";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log(err), failure_line(CANNOT_CREATE_CHILD, EAGAIN));
  EXPECT_FALSE(exists(at("ran")));
}

// The argument failures of every system's launcher, and Linux's own.
std::vector<launcher_cases::ArgumentFailureCase> argument_failures() {
  std::vector<launcher_cases::ArgumentFailureCase> cases = launcher_cases::argument_failure_cases();
  const std::vector<std::string> options{"--cwd", "{work}", "--stdout", "{out}", "--stderr", "{err}"};
  auto with_options = [&options](std::vector<std::string> rest) {
    rest.insert(rest.begin(), options.begin(), options.end());
    return rest;
  };
  const std::string invalid(INVALID_ARGUMENTS);
  // No search path: a bare name is a file in the launcher's current directory, or missing.
  cases.push_back({"program_found_only_on_the_search_path", with_options({"--", "true"}), invalid, ENOENT});
  // A relative program is not looked up in --cwd.
  cases.push_back({"program_only_under_the_childs_folder", with_options({"--", "rel/child", "--argv", "{temp}/ran"}),
                   invalid, ENOENT});
  return cases;
}

class LauncherArgumentFailure : public Launcher,
                                public testing::WithParamInterface<launcher_cases::ArgumentFailureCase> {
 protected:
  // The text with the fixture's paths in place of the placeholders.
  std::string expand(std::string text) const {
    const std::pair<std::string, std::string> placeholders[] = {
        {"{temp}", temp.path()}, {"{work}", work}, {"{out}", out}, {"{err}", err}, {"{child}", child}};
    for (const auto& [name, value] : placeholders) {
      for (std::size_t pos = text.find(name); pos != std::string::npos; pos = text.find(name, pos + value.size())) {
        text.replace(pos, name.size(), value);
      }
    }
    return text;
  }
};

TEST_P(LauncherArgumentFailure, ExitsWithOneAndWritesItsLine) {
  const launcher_cases::ArgumentFailureCase& c = GetParam();
  ASSERT_TRUE(make_folder(work + "/rel"));
  ASSERT_TRUE(copy_file(child, work + "/rel/child"));
  Args arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(expand(argument));

  EXPECT_EQ(launch(arguments, temp.path()), 1);
  if (c.message.empty()) {
    EXPECT_FALSE(exists(err)) << log(err);
  } else if (c.code) {
    EXPECT_EQ(log(err), failure_line(c.message, static_cast<int>(*c.code)));
  } else {
    EXPECT_TRUE(is_failure_line(log(err), c.message));
  }
  EXPECT_FALSE(exists(at("ran"))) << "the child must not run";
  for (const std::string& path : c.absent) EXPECT_FALSE(exists(expand(path))) << expand(path);
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherArgumentFailure, testing::ValuesIn(argument_failures()), quill::test::case_name);

// --- Lifetime ------------------------------------------------------------------------------

// How the child leaves a program running: its option of the test child.
struct GrandchildCase {
  const char* name;
  const char* option;
};

// Names the case in failure messages.
void PrintTo(const GrandchildCase& c, std::ostream* os) { *os << c.name; }

const GrandchildCase IN_ITS_GROUP{"grandchild", "--grandchild"};
const GrandchildCase IN_ITS_OWN_SESSION{"setsid_grandchild", "--setsid-grandchild"};

class LauncherLeftRunning : public LauncherTable<GrandchildCase> {};

TEST_P(LauncherLeftRunning, IsGoneWhenTheLauncherReturns) {
  const std::string beat = at("grandchild.beat");
  EXPECT_EQ(launch_child({the_case().option, beat, "--wait-grow", beat, "--exit", "5"}), 5) << log(err);
  ASSERT_TRUE(exists(beat)) << "the grandchild never ran";
  EXPECT_TRUE(is_still(beat)) << "the grandchild outlived the launcher's return";
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherLeftRunning,
                         testing::Combine(BOTH_PATHS, testing::Values(IN_ITS_GROUP, IN_ITS_OWN_SESSION)),
                         PathAndCaseName{});

// A running launcher whose child beats into child.beat and has left two grandchildren beating,
// one in its process group and one in a session of its own; extra child arguments go first.
class RunningTree {
 public:
  RunningTree(ProcessOptions options, const std::string& folder)
      : child_beat(folder + "/child.beat"),
        grandchild_beat(folder + "/grandchild.beat"),
        session_beat(folder + "/session.beat"),
        options_(std::move(options)) {}

  // Starts the launcher with the child's extra arguments first; whether every heart beats.
  testing::AssertionResult start(const Args& first_arguments) {
    options_.arguments.insert(options_.arguments.end(), first_arguments.begin(), first_arguments.end());
    options_.arguments.insert(options_.arguments.end(), {"--grandchild", grandchild_beat, "--setsid-grandchild",
                                                         session_beat, "--heartbeat", child_beat});
    process_.emplace(options_);
    if (!process_->started()) return testing::AssertionFailure() << "the launcher did not start";
    if (const auto lagging = first_not_growing(beats())) return testing::AssertionFailure() << *lagging << " does not beat";
    return testing::AssertionSuccess();
  }

  Process& launcher() { return *process_; }

  // Whether every heart has stopped (waiting for it up to the time-out; 0: already stopped).
  testing::AssertionResult all_stopped(int timeout_ms) {
    if (const auto growing = first_still_growing(beats(), timeout_ms)) {
      return testing::AssertionFailure() << *growing << " still beats";
    }
    return testing::AssertionSuccess();
  }

  // The three heartbeat files.
  std::vector<std::string> beats() const { return {child_beat, grandchild_beat, session_beat}; }

  const std::string child_beat;
  const std::string grandchild_beat;
  const std::string session_beat;

 private:
  ProcessOptions options_;
  std::optional<Process> process_;
};

TEST_F(Launcher, KillingTheLauncherEndsTheChildAndEveryGrandchildOnTheNamespacePath) {
  take_path(Path::namespaces);
  if (IsSkipped()) return;
  RunningTree tree(launcher_with(child_command({})), temp.path());
  ASSERT_TRUE(tree.start({}));

  tree.launcher().signal(SIGKILL);
  EXPECT_EQ(tree.launcher().wait(), -SIGKILL);
  EXPECT_TRUE(tree.all_stopped(5000)) << "the namespace outlived the launcher";
}

TEST_F(Launcher, KillingTheLauncherEndsTheChildOnTheFallbackPath) {
  // The grandchildren are beyond the fallback's reach here (the launcher cannot act after
  // SIGKILL), so only the child, which has a parent-death signal, is checked.
  take_path(Path::fallback);
  const std::string beat = at("child.beat");
  Process running(launcher_with(child_command({"--heartbeat", beat})));
  ASSERT_TRUE(running.started());
  ASSERT_TRUE(keeps_growing(beat));

  running.signal(SIGKILL);
  EXPECT_EQ(running.wait(), -SIGKILL);
  EXPECT_TRUE(stops_growing(beat)) << "the child outlived the launcher";
}

// A signal to the launcher.
struct SignalCase {
  const char* name;
  int number;
};

// Names the case in failure messages.
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class LauncherSignalled : public LauncherTable<SignalCase> {};

TEST_P(LauncherSignalled, HandsTheSignalToTheChildEndsTheTreeAndExitsWithItsStatus) {
  const int number = the_case().number;
  RunningTree tree(launcher_with(child_command({})), temp.path());
  const std::string received = at("received");
  ASSERT_TRUE(tree.start({"--on-signal", received}));

  tree.launcher().signal(number);
  EXPECT_EQ(tree.launcher().wait(), 128 + number);
  EXPECT_EQ(log(received), std::to_string(number)) << "the child never got the signal";
  EXPECT_TRUE(tree.all_stopped(0)) << "left running after the launcher's return";
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherSignalled,
                         testing::Combine(BOTH_PATHS, testing::Values(SignalCase{"sigterm", SIGTERM},
                                                                      SignalCase{"sigint", SIGINT},
                                                                      SignalCase{"sighup", SIGHUP})),
                         PathAndCaseName{});

TEST_F(Launcher, AChildThatIgnoresSIGTERMIsKilledAfterTheGrace) {
  RunningTree tree(launcher_with(child_command({})), temp.path());
  ASSERT_TRUE(tree.start({"--ignore-term"}));

  const Clock::time_point signalled = Clock::now();
  tree.launcher().signal(SIGTERM);
  EXPECT_TRUE(keeps_growing(tree.child_beat, 2000)) << "the child was not given its grace";
  EXPECT_EQ(tree.launcher().wait(20000), 128 + SIGTERM);
  const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
  EXPECT_GE(seconds, 4.5) << "the grace is 5 s";
  EXPECT_TRUE(tree.all_stopped(0)) << "left running after the launcher's return";
}

TEST_P(LauncherOnPath, ASecondSignalDuringTheGraceEndsEverythingAtOnce) {
  RunningTree tree(launcher_with(child_command({})), temp.path());
  ASSERT_TRUE(tree.start({"--ignore-term"}));

  const Clock::time_point signalled = Clock::now();
  tree.launcher().signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Another of the three signals, so that the two cannot merge into one pending signal.
  tree.launcher().signal(SIGINT);
  const std::optional<int> status = tree.launcher().wait(30000);
  const double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
  EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << (status ? *status : -1000);
  EXPECT_LT(seconds, 4.5) << "the second signal waited for the grace";
  EXPECT_TRUE(tree.all_stopped(0)) << "left running after the launcher's return";
}

INSTANTIATE_TEST_SUITE_P(Paths, LauncherOnPath, BOTH_PATHS, path_case_name);

// --- An unprivileged launcher ----------------------------------------------------------------

TEST_F(Launcher, AnUnprivilegedLauncherMapsItsOwnIdsAndItsChildGainsNoPowerFromTheNamespace) {
  // Run as root, the launcher makes its PID namespace without a user namespace; run as
  // anybody else, it needs one, whose powers the child must not keep before it runs the program.
  const RunAs user = unprivileged_user();
  if (const std::optional<std::string> refused = namespaces_refused_to(user)) GTEST_SKIP() << *refused;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(work.c_str(), 0777), 0);
  auto as_user = [&](const Args& arguments) {
    ProcessOptions started = launcher_with(arguments);
    started.user = user;
    return run_to_end(started);
  };
  const std::optional<int> probe = as_user({});
  if (probe == 125 || probe == 127) GTEST_SKIP() << "user " << user.uid << " cannot run the programs of this build";
  ASSERT_EQ(probe, 1) << "the launcher without arguments";

  ASSERT_EQ(as_user(child_command({"--ids", at("ids"), "--userns", at("userns")})), 0) << log(err);
  std::istringstream ids(log(at("ids")));
  long pid = 0, ppid = 0, pgid = 0, sid = 0, uid = -1, gid = -1;
  ASSERT_TRUE(ids >> pid >> ppid >> pgid >> sid >> uid >> gid) << log(at("ids"));
  EXPECT_EQ(pid, 2) << "the child is process 2 of a new PID namespace";
  EXPECT_EQ(ppid, 1);
  EXPECT_EQ(uid, static_cast<long>(user.uid)) << "the user's own id, mapped to itself";
  EXPECT_EQ(gid, static_cast<long>(user.gid));
  EXPECT_NE(log(at("userns")), link_target("/proc/self/ns/user")) << "no user namespace of its own";

  // A folder of the user's own that the user may not enter: the namespace's powers would let
  // the child in.
  const std::string locked = at("locked");
  ASSERT_TRUE(make_folder(locked, 0));
  ASSERT_EQ(::chown(locked.c_str(), user.uid, user.gid), 0);
  const std::string locked_err = at("locked.log");
  EXPECT_EQ(as_user({"--cwd", locked, "--stdout", out, "--stderr", locked_err, "--", child, "--argv", at("ran")}), 1);
  EXPECT_EQ(log(locked_err), failure_line(CANNOT_CREATE_CHILD, EACCES));
  EXPECT_FALSE(exists(at("ran"))) << "the child's code ran";
}


}  // namespace
}  // namespace quill::launcher_e2e
