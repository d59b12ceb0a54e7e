#pragma once
// The child program: the job that ends it with everything it starts, and its supervision.

#include <windows.h>

#include <string>

#include "common/win32/handles.hpp"
#include "launcher/win32/streams.hpp"

namespace quill::win32 {

// An unnamed job that kills its processes when its last handle closes; none if it cannot be set up.
unique_handle create_cleanup_job();

// What the child is started with; the command line is writable, as CreateProcessW wants it.
struct ChildLaunch {
  const wchar_t* program = nullptr;
  std::wstring command_line;
  const wchar_t* working_directory = nullptr;
};

// Starts the child suspended in the job, resumes it and waits for it without a time limit.
// Gives the child's exit code, or 1 after reporting a failure to error_log.
DWORD run_child(ChildLaunch& launch, const ChildStreams& streams, HANDLE job, const wchar_t* error_log);

}  // namespace quill::win32
