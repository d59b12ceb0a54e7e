#pragma once
// Support for the Linux launcher's end-to-end tests: a temporary folder of the test's own,
// file helpers, heartbeat files, and processes started with exactly the argument vector,
// environment and working folder a test gives.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/linux/unique_fd.hpp"

namespace quill::launcher_e2e {

using Args = std::vector<std::string>;

// The variable that makes the launcher take its fallback path (no namespaces).
inline constexpr const char* NO_NAMESPACE_VARIABLE = "QUILLMERE_LAUNCHER_NO_NAMESPACE";

// A fresh folder under $TMPDIR (or /tmp), removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing slash.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Full path of a program that sits beside the running executable.
std::string beside_this_exe(const std::string& file_name);

// Whole content of a file, or nothing if it cannot be opened.
std::optional<std::string> read_file(const std::string& path);
// Arguments from a file of zero-terminated strings.
std::optional<Args> read_arguments(const std::string& path);
// Replaces a file with the bytes and gives it the mode (exactly, whatever the umask).
bool write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// Copies a file with its content and the mode given.
bool copy_file(const std::string& from, const std::string& to, mode_t mode = 0755);
// Makes one folder with the mode (exactly, whatever the umask).
bool make_folder(const std::string& path, mode_t mode = 0755);
// Size of a file, or nothing if it does not exist.
std::optional<std::uint64_t> file_size(const std::string& path);
// Whether anything exists at path (a dangling link included).
bool exists(const std::string& path);

// Waits up to timeout_ms for every heartbeat file to grow twice: its writer is alive. Names
// the first one that did not.
std::optional<std::string> first_not_growing(const std::vector<std::string>& paths, int timeout_ms = 10000);
// Waits up to timeout_ms for every heartbeat file to stay the same for half a second at once:
// their writers are gone. Names the first one that still grew.
std::optional<std::string> first_still_growing(const std::vector<std::string>& paths, int timeout_ms = 5000);
// The same for one file: whether it grows, whether it stops.
bool keeps_growing(const std::string& path, int timeout_ms = 10000);
bool stops_growing(const std::string& path, int timeout_ms = 5000);
// Whether a heartbeat file stays the same for the next half second: its writer was already gone.
bool is_still(const std::string& path);

// This process's environment, without the named variables.
std::vector<std::string> environment_without(const std::vector<std::string>& names);

// Why this machine refuses an unprivileged user and PID namespace (a process that makes one
// and then starts process 1 in it), or nothing when it allows one. Asked once.
const std::optional<std::string>& namespaces_refused();

// What a symbolic link names (a /proc entry too); empty when it cannot be read.
std::string link_target(const std::string& path);

// Whether this process runs as root, which passes over permission bits.
bool running_as_root();

// A user and group to run a started process as (taking another's needs root).
struct RunAs {
  uid_t uid;
  gid_t gid;
};

// A user without privileges: nobody (65534) when this process runs as root, otherwise this
// process's own user and group.
RunAs unprivileged_user();

// Why this machine refuses that user a user and PID namespace of its own, or nothing when it
// allows one.
std::optional<std::string> namespaces_refused_to(const RunAs& user);

// What to start: argument 0 is the program as given; its own standard output and error go to
// /dev/null.
struct ProcessOptions {
  std::string program;
  Args arguments{};                                     // after argument 0
  std::optional<std::vector<std::string>> environment{};  // NAME=VALUE entries; nothing: this process's
  std::string working_directory{};                      // empty: this process's
  std::optional<std::string> input{};  // waiting in a pipe on its standard input, whose end follows; nothing: /dev/null
  bool standard_descriptors_closed = false;  // starts with 0, 1 and 2 closed instead (input is then ignored)
  std::optional<RunAs> user{};  // nothing: this process's user, groups and all
  std::optional<rlim_t> process_limit{};  // RLIMIT_NPROC, set after the user is taken
};

// A process started by the test (fork and execve, every signal at its default and unblocked);
// killed with SIGKILL and reaped by the destructor if it still runs. Descriptors of this
// process without close-on-exec reach it, as with any fork.
class Process {
 public:
  explicit Process(const ProcessOptions& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Waits for the end: the exit status, or minus the signal that ended it; nothing on time-out.
  std::optional<int> wait(int timeout_ms = 30000);
  // Sends a signal, only while the process has not been reaped.
  void signal(int number);

 private:
  pid_t pid_ = -1;
  linux::unique_fd pidfd_;
  std::optional<int> status_;
};

// Starts a program, waits up to 30 s, and gives what wait gives.
std::optional<int> run_to_end(const ProcessOptions& options);

}  // namespace quill::launcher_e2e
