#include "launcher/win32/child.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "common/win32/text.hpp"
#include "launcher/command_line.hpp"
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

// The full path of path, resolved against the current directory; nothing when it cannot be had.
std::optional<std::wstring> full_path(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the room needed, its terminating zero included
  }
  return std::nullopt;
}

// The command interpreter in the system folder. Not %COMSPEC%, which the environment (and so
// the caller of the launcher) may point anywhere.
std::optional<std::wstring> system_interpreter() {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::nullopt;
  return std::wstring(folder, length) + L"\\cmd.exe";
}

// Reports a failure after the child exists, and ends the child, which has not run to its end.
DWORD fail_and_terminate(ChildSystem& system, std::string_view message, HANDLE process) {
  system.report(message, system.last_error());
  system.terminate(process, LAUNCHER_FAILURE);
  return LAUNCHER_FAILURE;
}

// How often the child is created before ERROR_INTERNAL_ERROR counts as a failure.
constexpr int CREATE_ATTEMPTS = 3;

// Creates the child, again when the system lost the new process in its own start-up: under
// load Wine now and then does (the process ends before it has run any code of the program),
// and CreateProcessW then fails with ERROR_INTERNAL_ERROR. Nothing of the child has run, so
// a second start is safe; any other failure is final at once.
bool create_child(ChildSystem& system, ChildLaunch& launch, const ChildStreams& streams,
                  PROCESS_INFORMATION& created) {
  for (int attempt = 1;; ++attempt) {
    if (system.create(launch, streams, created)) return true;
    if (attempt == CREATE_ATTEMPTS || system.last_error() != ERROR_INTERNAL_ERROR) return false;
    created = PROCESS_INFORMATION{};
  }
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

std::variant<ChildLaunch, std::string_view> prepare_child_launch(std::u16string_view program,
                                                                    std::span<const std::u16string> arguments,
                                                                    const wchar_t* working_directory) {
  try {
    if (!is_batch_program(program)) {
      const std::optional<std::u16string> line = build_child_command_line(program, arguments);
      if (!line) return CANNOT_BUILD_COMMAND_LINE;
      return ChildLaunch{to_wide(program), to_wide(*line), working_directory};
    }
    // CreateProcessW would start the interpreter itself, but with a line whose quotes the
    // interpreter strips differently on Windows and under Wine; so start it explicitly, with
    // switches that fix how it reads the line, and the script by its full path, since the
    // interpreter would look for a relative one in the child's folder and on PATH.
    if (!std::all_of(arguments.begin(), arguments.end(), reaches_batch_unchanged)) return INVALID_ARGUMENTS;
    const std::optional<std::wstring> script = full_path(to_wide(program));
    const std::optional<std::wstring> interpreter = system_interpreter();
    if (!script || !interpreter) return CANNOT_BUILD_COMMAND_LINE;
    if (!reaches_batch_unchanged(to_u16(*script))) return INVALID_ARGUMENTS;
    const std::optional<std::u16string> line = build_batch_command_line(to_u16(*interpreter), to_u16(*script), arguments);
    if (!line) return CANNOT_BUILD_COMMAND_LINE;
    return ChildLaunch{*interpreter, to_wide(*line), working_directory};
  } catch (const std::bad_alloc&) {
    return CANNOT_BUILD_COMMAND_LINE;
  }
}

bool Win32ChildSystem::create(ChildLaunch& launch, const ChildStreams& streams, PROCESS_INFORMATION& created) {
  ::SetErrorMode(CHILD_ERROR_MODE);

  // The child inherits exactly its standard handles, not every inheritable handle that the
  // launcher holds (its own parent may have leaked some to it). The three are opened one by
  // one and so differ; the list may name a handle only once, should two ever be the same.
  HANDLE inherited[3];
  std::size_t count = 0;
  for (HANDLE handle : {streams.input.get(), streams.output.get(), streams.error.get()}) {
    if (std::find(inherited, inherited + count, handle) == inherited + count) inherited[count++] = handle;
  }
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage;
  try {
    storage.resize(size);
  } catch (const std::bad_alloc&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  const unique_attribute_list attributes(list);
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, count * sizeof(HANDLE),
                                   nullptr, nullptr)) {
    return false;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input.get();
  startup.StartupInfo.hStdOutput = streams.output.get();
  startup.StartupInfo.hStdError = streams.error.get();
  startup.lpAttributeList = list;
  return ::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          launch.working_directory, &startup.StartupInfo, &created) != FALSE;
}

bool Win32ChildSystem::assign(HANDLE job, HANDLE process) {
  return ::AssignProcessToJobObject(job, process) != FALSE;
}

bool Win32ChildSystem::resume(HANDLE thread) {
  return ::ResumeThread(thread) != static_cast<DWORD>(-1);
}

bool Win32ChildSystem::wait(HANDLE process) {
  return ::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
}

bool Win32ChildSystem::exit_code(HANDLE process, DWORD& code) {
  return ::GetExitCodeProcess(process, &code) != FALSE;
}

void Win32ChildSystem::terminate(HANDLE process, UINT code) {
  ::TerminateProcess(process, code);
}

void Win32ChildSystem::close(HANDLE handle) {
  ::CloseHandle(handle);
}

DWORD Win32ChildSystem::last_error() {
  return ::GetLastError();
}

void Win32ChildSystem::report(std::string_view message, DWORD code) {
  report_failure(error_log_, message, code);
}

DWORD run_child(ChildSystem& system, ChildLaunch& launch, ChildStreams& streams, unique_handle& job) {
  PROCESS_INFORMATION created{};
  // Closes everything in its order on every way out.
  struct Release {
    ChildSystem& system;
    PROCESS_INFORMATION& created;
    unique_handle& job;
    ChildStreams& streams;
    ~Release() {
      for (HANDLE handle : {created.hThread, created.hProcess, job.release(), streams.error.release(),
                            streams.output.release(), streams.input.release()}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) system.close(handle);
      }
    }
  } release{system, created, job, streams};

  if (!create_child(system, launch, streams, created)) {
    system.report(CANNOT_CREATE_CHILD, system.last_error());
    created = PROCESS_INFORMATION{};
    return LAUNCHER_FAILURE;
  }
  if (!system.assign(job.get(), created.hProcess)) {
    return fail_and_terminate(system, CANNOT_ASSIGN_CHILD, created.hProcess);
  }
  if (!system.resume(created.hThread)) {
    return fail_and_terminate(system, CANNOT_RESUME_CHILD, created.hProcess);
  }
  if (!system.wait(created.hProcess)) {
    return fail_and_terminate(system, CANNOT_WAIT_FOR_CHILD, created.hProcess);
  }
  DWORD exit_code = 0;
  if (!system.exit_code(created.hProcess, exit_code)) {
    system.report(CANNOT_READ_EXIT_CODE, system.last_error());
    return LAUNCHER_FAILURE;
  }
  return exit_code;
}

}  // namespace quill::win32
