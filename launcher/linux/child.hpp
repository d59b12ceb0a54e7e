#pragma once
// The child program: what it is started with, how a failure before it runs reaches the
// launcher, and its supervision. The child and everything it starts end with the launcher: in
// a PID namespace of their own where the system allows it, otherwise as the descendants of a
// child subreaper.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/linux/unique_fd.hpp"
#include "launcher/linux/streams.hpp"

namespace quill::linux {

// What execv is given.
struct ChildLaunch {
  std::string program;          // the path to run, absolute: the child changes folder first
  std::vector<char*> arguments;  // the program as given, its arguments, then a null pointer
  const char* working_directory = nullptr;
};

// The program and its arguments from main's vector (program is the index of the program); the
// program's path is made absolute against the launcher's current folder. Nothing, with errno
// set, when that folder cannot be read.
std::optional<ChildLaunch> prepare_child_launch(int argc, char** argv, int program, const char* working_directory);

// Set to anything non-empty in the launcher's environment, this keeps the launcher out of
// namespaces: it supervises as a child subreaper.
inline constexpr const char* NO_NAMESPACE_VARIABLE = "QUILLMERE_LAUNCHER_NO_NAMESPACE";

// How long a child has to end after a stop request was handed on, before the tree is killed.
inline constexpr int STOP_GRACE_MS = 5000;

// Why a process that was to become the child did not run the program.
struct StartFailure {
  enum Kind : int { namespace_refused = 1, not_started = 2 };
  int kind = not_started;
  int error = 0;  // errno of the step that failed
};

// The close-on-exec pipe on which a child that fails before running its program says why;
// running the program closes it without a word.
class StartReport {
 public:
  // Makes the pipe; false with errno set when it cannot.
  bool open();
  // Sends the failure: called in the child, which then ends.
  void send(int kind, int error) const;
  // Closes this process's writing end, so that the program's start is seen as the end of the pipe.
  void close_writer() { writer_.reset(); }
  // Closes this process's reading end.
  void close_reader() { reader_.reset(); }
  // Waits until the program runs (nothing) or a failure arrives.
  std::optional<StartFailure> receive() const;

 private:
  unique_fd reader_;
  unique_fd writer_;
};

// In a child process: takes the three streams as 0, 1 and 2, leaves every other descriptor to
// close on exec, enters the working folder and runs the program. Sends what failed instead,
// and ends.
[[noreturn]] void run_program(const ChildLaunch& launch, const ChildStreams& streams, const StartReport& report);

// How the supervised process ended, and the stop request that ended it, if one did.
struct Ended {
  int wait_status = 0;
  int stop_signal = 0;
};

// The launcher's exit status for a supervised end: 128 + N after a stop request N, otherwise
// the status as a shell reports it.
int launcher_status(const Ended& ended);

// Waits until target ends, reaping every other child that ends meanwhile. A stop request is
// handed on to target, which is killed after STOP_GRACE_MS or at a second request. Nothing,
// with errno set, when waiting fails.
std::optional<Ended> supervise(pid_t target);

// Starts the child and waits until it and everything it started have ended. The launcher's
// exit status: the child's (128 + N when a signal N ended it), 128 + N after a stop request N,
// or 1 after reporting a failure to error_log.
int run_child(const ChildLaunch& launch, ChildStreams& streams, const char* error_log, bool namespace_allowed);

}  // namespace quill::linux
