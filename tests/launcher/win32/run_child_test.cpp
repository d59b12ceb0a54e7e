// run_child through a recording fake of the system. Each step can fail, the steps after the
// child exists included (which cannot be caused for real): each failure writes its line with
// the code of that step, gives exit status 1, ends the child where it may still run, and every
// handle is closed in its order.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "launcher/win32/child.hpp"
#include "tests/support/case_name.hpp"

namespace quill::win32 {
namespace {

enum class Step { none, create, assign, resume, wait, exit_code };

// A handle value that only the fake knows; nothing real is ever opened or closed.
HANDLE fake_handle(std::uintptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

const HANDLE INPUT = fake_handle(0x1004);
const HANDLE OUTPUT = fake_handle(0x1008);
const HANDLE ERROR_OUT = fake_handle(0x100c);
const HANDLE JOB = fake_handle(0x1010);
const HANDLE PROCESS = fake_handle(0x1014);
const HANDLE THREAD = fake_handle(0x1018);

// The error code that the fake leaves behind when a step fails; each step its own.
const std::map<Step, DWORD> STEP_ERROR = {
    {Step::create, 2}, {Step::assign, 5}, {Step::resume, 6}, {Step::wait, 87}, {Step::exit_code, 299}};
// What terminating leaves behind: a report that read the code after it would show this one.
constexpr DWORD AFTER_TERMINATE = 1460;

// Records every step it is asked for; fails the one step it is told to.
class RecordingSystem final : public ChildSystem {
 public:
  explicit RecordingSystem(Step failing, int create_failures = 1, DWORD create_error = STEP_ERROR.at(Step::create))
      : failing_(failing), create_failures_(create_failures), create_error_(create_error) {}

  std::vector<std::string> calls;
  DWORD child_code = 0;

  bool create(ChildLaunch&, const ChildStreams& streams, PROCESS_INFORMATION& created) override {
    calls.push_back("create");
    EXPECT_EQ(streams.input.get(), INPUT);
    EXPECT_EQ(streams.output.get(), OUTPUT);
    EXPECT_EQ(streams.error.get(), ERROR_OUT);
    if (failing_ == Step::create && create_failures_ > 0) {
      --create_failures_;
      error_ = create_error_;
      return false;
    }
    created.hProcess = PROCESS;
    created.hThread = THREAD;
    return true;
  }
  bool assign(HANDLE job, HANDLE process) override {
    calls.push_back("assign " + name(job) + " " + name(process));
    return !fails(Step::assign);
  }
  bool resume(HANDLE thread) override {
    calls.push_back("resume " + name(thread));
    return !fails(Step::resume);
  }
  bool wait(HANDLE process) override {
    calls.push_back("wait " + name(process));
    return !fails(Step::wait);
  }
  bool exit_code(HANDLE process, DWORD& code) override {
    calls.push_back("exit_code " + name(process));
    if (fails(Step::exit_code)) return false;
    code = child_code;
    return true;
  }
  void terminate(HANDLE process, UINT code) override {
    calls.push_back("terminate " + name(process) + " " + std::to_string(code));
    error_ = AFTER_TERMINATE;
  }
  void close(HANDLE handle) override { calls.push_back("close " + name(handle)); }
  DWORD last_error() override { return error_; }
  void report(std::string_view message, DWORD code) override {
    calls.push_back("report " + std::string(message) + " (" + std::to_string(code) + ")");
  }

 private:
  // Whether step is the failing one; if so, leaves its error code behind.
  bool fails(Step step) {
    if (step != failing_) return false;
    error_ = STEP_ERROR.at(step);
    return true;
  }
  // The name of a fake handle in the record.
  static std::string name(HANDLE handle) {
    const std::map<HANDLE, std::string> names = {{INPUT, "input"}, {OUTPUT, "output"}, {ERROR_OUT, "error"},
                                                 {JOB, "job"},     {PROCESS, "process"}, {THREAD, "thread"}};
    const auto it = names.find(handle);
    return it == names.end() ? "unknown" : it->second;
  }

  Step failing_;
  int create_failures_;  // how many creates fail, when create is the failing step
  DWORD create_error_;
  DWORD error_ = 0;
};

struct RunCase {
  const char* name;
  Step failing;
  DWORD exit_status;
  std::vector<std::string> calls;
  int create_failures = 1;  // how many creates fail in a row, when create is the failing step
  DWORD create_error = 2;
};

// Names the case in failure messages.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunChild : public testing::TestWithParam<RunCase> {};

TEST_P(RunChild, ReportsTheFailedStepEndsTheChildAndClosesEverythingInOrder) {
  const RunCase& c = GetParam();
  RecordingSystem system(c.failing, c.create_failures, c.create_error);
  system.child_code = 3221225477u;
  ChildLaunch launch{L"C:\\child.exe", L"\"C:\\child.exe\"", L"C:\\"};
  ChildStreams streams;
  streams.input.reset(INPUT);
  streams.output.reset(OUTPUT);
  streams.error.reset(ERROR_OUT);
  unique_handle job{JOB};

  EXPECT_EQ(run_child(system, launch, streams, job), c.exit_status);
  EXPECT_EQ(system.calls, c.calls);
  EXPECT_FALSE(job);
  EXPECT_FALSE(streams.input || streams.output || streams.error);
}

// The closing steps every run ends with once the child exists, and those before it exists.
const std::vector<std::string> CLOSE_ALL = {"close thread", "close process", "close job",
                                            "close error",  "close output",  "close input"};
const std::vector<std::string> CLOSE_WITHOUT_CHILD = {"close job", "close error", "close output", "close input"};

// The steps up to and including the given one, then the tail.
std::vector<std::string> steps(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunChild,
    testing::Values(
        RunCase{"child_ends",
                Step::none,
                3221225477u,
                steps({"create", "assign job process", "resume thread", "wait process", "exit_code process"},
                      CLOSE_ALL)},
        RunCase{"create_fails", Step::create, 1,
                steps({"create", "report Cannot create child process (2)"}, CLOSE_WITHOUT_CHILD)},
        // ERROR_INTERNAL_ERROR: the system lost the new process before it ran; created again.
        RunCase{"create_loses_the_process_twice",
                Step::create,
                3221225477u,
                steps({"create", "create", "create", "assign job process", "resume thread", "wait process",
                       "exit_code process"},
                      CLOSE_ALL),
                2,
                ERROR_INTERNAL_ERROR},
        RunCase{"create_loses_the_process_every_time", Step::create, 1,
                steps({"create", "create", "create", "report Cannot create child process (1359)"},
                      CLOSE_WITHOUT_CHILD),
                99, ERROR_INTERNAL_ERROR},
        RunCase{"assign_fails", Step::assign, 1,
                steps({"create", "assign job process", "report Cannot assign child process to cleanup job (5)",
                       "terminate process 1"},
                      CLOSE_ALL)},
        RunCase{"resume_fails", Step::resume, 1,
                steps({"create", "assign job process", "resume thread", "report Cannot resume child process (6)",
                       "terminate process 1"},
                      CLOSE_ALL)},
        RunCase{"wait_fails", Step::wait, 1,
                steps({"create", "assign job process", "resume thread", "wait process",
                       "report Cannot wait for child process (87)", "terminate process 1"},
                      CLOSE_ALL)},
        RunCase{"exit_code_fails", Step::exit_code, 1,
                steps({"create", "assign job process", "resume thread", "wait process", "exit_code process",
                       "report Cannot read child exit code (299)"},
                      CLOSE_ALL)}),
    quill::test::case_name);

}  // namespace
}  // namespace quill::win32
