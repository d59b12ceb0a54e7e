#pragma once
// Starting a program with pipes and reading its output with blocking reads, for timing.

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/win32/child_process.hpp"

namespace quill::measure {

// Seconds on a monotonic clock of high resolution.
double now_seconds();

using testing_support::beside_this_exe;

// A command line of always-quoted arguments.
std::wstring command_line(const std::vector<std::wstring>& arguments);

// A started program whose standard input and output are pipes of ours.
class PipedProcess {
 public:
  // Starts the program with environment changes; throws on failure.
  PipedProcess(const std::vector<std::wstring>& arguments, const std::map<std::wstring, std::wstring>& environment);
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // Writes all bytes; false once the pipe is broken. Safe from one other thread.
  bool write(std::string_view bytes);
  // The next output line without its line feed, blocking; nothing at the end.
  std::optional<std::string> read_line();
  void close_input();
  // Waits for the exit; its exit code, or nothing on time-out.
  std::optional<DWORD> wait(DWORD timeout_ms);
  HANDLE process() const { return process_; }

 private:
  HANDLE process_ = nullptr;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::string buffer_;
  std::size_t consumed_ = 0;
};

// Runs a program with no pipes to its end; its exit code, or nothing when it did not start.
std::optional<DWORD> run_to_end(const std::vector<std::wstring>& arguments);

}  // namespace quill::measure
