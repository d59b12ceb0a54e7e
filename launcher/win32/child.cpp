#include "launcher/win32/child.hpp"

#include "launcher/failure_line.hpp"
#include "launcher/win32/report.hpp"

namespace quill::win32 {
namespace {

constexpr DWORD LAUNCHER_FAILURE = 1;

// The sizes that 64-bit Windows expects: SetInformationJobObject refuses a limit record of
// any other length, and CreateProcessW reads STARTUPINFOW by its cb. Headers that laid these
// out differently, or a 32-bit build, fail here instead of at run time in the child's start.
static_assert(sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION) == 144);
static_assert(sizeof(STARTUPINFOW) == 104);

// Reports a failure after the child exists, and ends the child, which has not run to its end.
DWORD fail_and_terminate(const wchar_t* error_log, std::u16string_view message, HANDLE process) {
  report_failure(error_log, message, ::GetLastError());
  ::TerminateProcess(process, LAUNCHER_FAILURE);
  return LAUNCHER_FAILURE;
}

}  // namespace

unique_handle create_cleanup_job() {
  unique_handle job{::CreateJobObjectW(nullptr, nullptr)};
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Kill on close and nothing else. Neither breakaway flag is set: a process the child
  // starts cannot leave the job (CREATE_BREAKAWAY_FROM_JOB is refused), so everything the
  // child starts ends with the launcher, which is what the job is for.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    return unique_handle{};
  }
  return job;
}

DWORD run_child(ChildLaunch& launch, const ChildStreams& streams, HANDLE job, const wchar_t* error_log) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.input.get();
  startup.hStdOutput = streams.output.get();
  startup.hStdError = streams.error.get();
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(launch.program, launch.command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, launch.working_directory, &startup, &created)) {
    report_failure(error_log, CANNOT_CREATE_CHILD, ::GetLastError());
    return LAUNCHER_FAILURE;
  }
  // Declared in this order so that the thread handle is closed before the process handle.
  unique_handle process{created.hProcess};
  unique_handle thread{created.hThread};

  if (!::AssignProcessToJobObject(job, process.get())) {
    return fail_and_terminate(error_log, CANNOT_ASSIGN_CHILD, process.get());
  }
  if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    return fail_and_terminate(error_log, CANNOT_RESUME_CHILD, process.get());
  }
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
    return fail_and_terminate(error_log, CANNOT_WAIT_FOR_CHILD, process.get());
  }
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) {
    report_failure(error_log, CANNOT_READ_EXIT_CODE, ::GetLastError());
    return LAUNCHER_FAILURE;
  }
  return exit_code;
}

}  // namespace quill::win32
