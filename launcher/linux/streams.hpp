#pragma once
// The child's standard streams: the null device for input, two appended log files for output.

#include <sys/types.h>

#include "common/linux/unique_fd.hpp"

namespace quill::linux {

// A log file larger than this is emptied when it is opened; one of exactly this size is not.
inline constexpr off_t LOG_EMPTY_THRESHOLD = 5'242'880;
inline constexpr const char* NULL_DEVICE = "/dev/null";

// Opens a log for appending, close-on-exec: missing folders of the path are created first, the
// file is created if missing and, when it is a regular file past LOG_EMPTY_THRESHOLD, emptied.
// A pipe or a device is used as it opened. Empty on failure, with errno set.
unique_fd open_log_file(const char* path);

// The child's three standard streams, declared in the order they are opened.
struct ChildStreams {
  unique_fd input;
  unique_fd output;
  unique_fd error;

  // Whether all three are open.
  bool complete() const { return input && output && error; }
};

// Opens the null device, the output log and the error log; a log that cannot be opened is
// replaced by the null device (the output log with a report to error_log).
ChildStreams open_child_streams(const char* stdout_log, const char* stderr_log, const char* error_log);

// Makes sure descriptors 0, 1 and 2 are open (on the null device when they were not), so that
// no file the launcher opens takes one of their numbers.
void keep_standard_descriptors_open();

}  // namespace quill::linux
