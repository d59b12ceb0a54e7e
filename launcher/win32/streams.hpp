#pragma once
// The child's standard handles: the null device for input, two appended log files for output.

#include <windows.h>

#include "common/win32/handles.hpp"

namespace quill::win32 {

// A log file larger than this is emptied when it is opened; one of exactly this size is not.
inline constexpr LONGLONG LOG_EMPTY_THRESHOLD = 5'242'880;
inline constexpr const wchar_t* NULL_DEVICE = L"NUL";

// Opens path as an inheritable handle shared with everyone; access is GENERIC_READ or
// GENERIC_WRITE, disposition OPEN_EXISTING or OPEN_ALWAYS. With OPEN_ALWAYS the missing folders
// of a backslash path are created first and, on a disk file, a file past LOG_EMPTY_THRESHOLD
// is emptied and writes always land at the file's end (a pipe or a device is used as it
// opened). Invalid on failure, with the thread's last error set.
unique_hfile open_stream_file(const wchar_t* path, DWORD access, DWORD disposition);

// The child's three standard handles, declared in the order they are opened.
struct ChildStreams {
  unique_hfile input;
  unique_hfile output;
  unique_hfile error;

  // Whether all three are open.
  bool complete() const { return input && output && error; }
};

// Opens "NUL", the output log and the error log; a log that cannot be opened is replaced by
// the null device (the output log with a report to error_log).
ChildStreams open_child_streams(const wchar_t* stdout_log, const wchar_t* stderr_log, const wchar_t* error_log);

}  // namespace quill::win32
