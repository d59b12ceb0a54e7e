#pragma once
// The child program: what it is started with, the job that ends it with everything it starts,
// and its supervision through the steps of a ChildSystem.

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/win32/handles.hpp"
#include "launcher/win32/streams.hpp"

namespace quill::win32 {

// An unnamed job that kills its processes when its last handle closes; none if it cannot be set up.
unique_handle create_cleanup_job();

// What CreateProcessW is given; the command line is writable, as CreateProcessW wants it.
struct ChildLaunch {
  std::wstring application;
  std::wstring command_line;
  const wchar_t* working_directory = nullptr;
};

// The program with its arguments quoted by the standard rules; or, for a batch program, the
// system's command interpreter running the script's full path (a relative one resolved against
// the launcher's current directory, as the program's is) with the arguments quoted by the
// interpreter's rules. Instead the failure to report: INVALID_ARGUMENTS when the interpreter
// would change the script's path or an argument, CANNOT_BUILD_COMMAND_LINE when the line is
// too long or the memory cannot be had.
std::variant<ChildLaunch, std::string_view> prepare_child_launch(std::u16string_view program,
                                                                    std::span<const std::u16string> arguments,
                                                                    const wchar_t* working_directory);

// The steps with which run_child starts and supervises the child; a test puts a recording
// fake in the place of the system's own.
class ChildSystem {
 public:
  virtual ~ChildSystem() = default;
  // Creates the child suspended, with the three streams as its standard handles.
  virtual bool create(ChildLaunch& launch, const ChildStreams& streams, PROCESS_INFORMATION& created) = 0;
  // Puts the process into the job.
  virtual bool assign(HANDLE job, HANDLE process) = 0;
  // Lets the primary thread run.
  virtual bool resume(HANDLE thread) = 0;
  // Waits without a time limit until the process has ended.
  virtual bool wait(HANDLE process) = 0;
  // The exit code of the ended process.
  virtual bool exit_code(HANDLE process, DWORD& code) = 0;
  // Ends the process from outside.
  virtual void terminate(HANDLE process, UINT code) = 0;
  // Closes a handle.
  virtual void close(HANDLE handle) = 0;
  // The error code of the step that failed last.
  virtual DWORD last_error() = 0;
  // Writes the launcher's failure line.
  virtual void report(std::string_view message, DWORD code) = 0;
};

// The system's own steps. The child inherits only its three standard handles, and starts with
// the error mode that shows no error boxes; failures are reported to error_log.
class Win32ChildSystem final : public ChildSystem {
 public:
  explicit Win32ChildSystem(const wchar_t* error_log) : error_log_(error_log) {}
  bool create(ChildLaunch& launch, const ChildStreams& streams, PROCESS_INFORMATION& created) override;
  bool assign(HANDLE job, HANDLE process) override;
  bool resume(HANDLE thread) override;
  bool wait(HANDLE process) override;
  bool exit_code(HANDLE process, DWORD& code) override;
  void terminate(HANDLE process, UINT code) override;
  void close(HANDLE handle) override;
  DWORD last_error() override;
  void report(std::string_view message, DWORD code) override;

 private:
  const wchar_t* error_log_;
};

// The error mode the child inherits: a program that cannot load, faults or misses a file ends
// with its code instead of waiting on a box that nobody sees.
inline constexpr UINT CHILD_ERROR_MODE = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

// Starts the child suspended, puts it into the job, resumes it and waits for it without a time
// limit. Gives the child's exit code, or 1 after reporting the step that failed (ending the
// child when it may still run). Then closes the thread, the process, the job and the error,
// output and input handles, in this order, whatever happened; job and streams are left empty.
DWORD run_child(ChildSystem& system, ChildLaunch& launch, ChildStreams& streams, unique_handle& job);

}  // namespace quill::win32
