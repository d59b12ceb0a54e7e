#pragma once
// The signals a supervisor takes in itself: the end of a child, and the requests to stop that it
// hands on. They are blocked and taken one at a time by wait_for_signal, so nothing runs in a
// signal handler.

#include <time.h>

#include <optional>

namespace quill::linux {

// Blocks SIGCHLD, SIGTERM, SIGINT and SIGHUP and gives them a handler that does nothing (a PID
// namespace's first process receives only the signals it handles). Keeps the mask and actions
// the launcher started with for the child. A SIGCHLD that was ignored is handled again, since
// ignoring it would reap ended children before they could be waited for.
void take_supervised_signals();

// Back to the mask and actions the launcher started with: done in a child before it runs the
// program.
void restore_signals_for_child();

// A point in time on the monotonic clock.
using Deadline = timespec;

// The monotonic time milliseconds from now.
Deadline deadline_after(int milliseconds);

// Waits for the next supervised signal and gives its number; 0 when the deadline passes first.
// Without a deadline it waits as long as it takes.
int wait_for_signal(const std::optional<Deadline>& deadline);

// Whether the signal asks the supervisor to stop (SIGTERM, SIGINT or SIGHUP).
bool is_stop_request(int signal);

// The exit status a shell reports for a wait status: the exit code, or 128 + N for a process
// ended by signal N.
int shell_status(int wait_status);

}  // namespace quill::linux
