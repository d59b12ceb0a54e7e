#pragma once
// Starting a program with pipes and reading its output with blocking reads, for timing
// (POSIX; Linux for the process descriptor and /proc).

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/linux/unique_fd.hpp"

namespace quill::measure {

// Seconds on a monotonic clock of high resolution.
double now_seconds();

// Full path of a program that sits beside the running executable.
std::string beside_this_exe(const std::string& file_name);

// A started program whose standard input and output are pipes of ours; standard error is
// shared with this program.
class PipedProcess {
 public:
  // Starts the program (arguments[0] is its path) with environment changes; throws on failure.
  PipedProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  // Writes all bytes; false once the pipe is broken. Safe from one other thread.
  bool write(std::string_view bytes);
  // The next output line without its line feed, blocking; nothing at the end.
  std::optional<std::string> read_line();
  void close_input();
  // Waits for the exit; its exit status (128 + signal when killed), or nothing on time-out.
  std::optional<int> wait(int timeout_ms);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  linux::unique_fd pidfd_;
  linux::unique_fd input_;
  linux::unique_fd output_;
  std::string buffer_;
  std::size_t consumed_ = 0;
};

// A field of /proc/PID/status in kibibytes ("VmHWM", "VmRSS"), summed over the process's
// threads for the per-thread counters ("voluntary_ctxt_switches"); 0 when unreadable.
std::size_t proc_status_field(pid_t pid, const std::string& field);

}  // namespace quill::measure
