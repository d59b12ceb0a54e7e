#pragma once
// Test support for everything that starts a Windows program (the tray's tests, the launcher's
// end-to-end tests, the measurements): a program started with pipes on its standard streams,
// or with none, an environment and a folder of our choosing, its output read line by line.

#include <windows.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/win32/handles.hpp"
#include "tests/support/captured_stream.hpp"

namespace quill::testing_support {

// Full path of a file that sits beside the running executable.
std::wstring beside_this_exe(const std::wstring& file_name);

// The program and its arguments, each quoted as the launcher quotes its child's, so that the
// standard splitting rules read every one back exactly.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The current environment with variables set (or removed, for nullopt), as a block for
// CreateProcessW with CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_block(const std::map<std::wstring, std::optional<std::wstring>>& changes);

struct ChildOptions {
  std::wstring program{};
  std::vector<std::wstring> arguments{};                                // after argument 0
  std::map<std::wstring, std::optional<std::wstring>> environment{};  // set, or remove with nullopt
  std::wstring working_directory{};                                     // empty: ours
  // false: the child gets no standard handles of ours and inherits nothing (unless
  // inherit_handles); output() and errors() stay empty.
  bool pipes = true;
  bool pipe_input = true;        // with pipes; false: no standard input handle
  std::string initial_input{};   // already waiting in the input pipe when the child starts
  bool inherit_handles = false;  // without pipes: the child inherits every inheritable handle of ours
  // For measurements: no reader threads, so that no polling delay lands in a figure.
  // read_line then reads the pipe itself and waits without a time limit, the pipes hold
  // 64 KiB, and standard error goes to ours.
  bool measuring = false;
};

// A started program. Its end is ours: the destructor closes its input and, if it is still
// running, ends it.
class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether CreateProcessW succeeded; the other calls are harmless when it did not.
  bool started() const { return static_cast<bool>(process_); }
  // The error of CreateProcessW when it failed.
  DWORD start_error() const { return start_error_; }

  // Writes bytes to the child's standard input; false once the pipe is broken. Safe from one
  // other thread.
  bool write(std::string_view bytes);
  // Closes the writing end of the child's standard input.
  void close_input();
  // Closes our reading end of the child's standard output.
  void close_output();

  // The next line of standard output without its line feed; nothing on time-out or end.
  std::optional<std::string> read_line(DWORD timeout_ms = 10000);
  // Waits for the child to exit; its exit code, or nothing on time-out.
  std::optional<DWORD> wait(DWORD timeout_ms = 20000);
  // Everything read from standard output and standard error so far (after wait: all of it).
  std::string output();
  std::string errors();

  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_.get(); }
  // Ends the child from outside, as a task manager would.
  void kill(UINT exit_code = 9);

 private:
  struct Stream : CapturedStream {
    bool stop = false;  // asked to stop reading
  };
  static void pump(HANDLE pipe, Stream* stream);
  std::string collected(Stream& stream);
  std::optional<std::string> read_line_here();

  win32::unique_handle process_;
  DWORD pid_ = 0;
  DWORD start_error_ = ERROR_SUCCESS;
  bool measuring_ = false;
  win32::unique_handle input_;
  win32::unique_handle output_;
  win32::unique_handle error_;
  Stream out_;
  Stream err_;
  std::thread out_thread_;
  std::thread err_thread_;
};

// Runs a program without standard handles of ours to its end (up to 30 s), in
// working_directory (empty: ours); its exit code, or nothing when it cannot start or takes
// too long.
std::optional<DWORD> run_to_end(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                const std::wstring& working_directory = {});

}  // namespace quill::testing_support
