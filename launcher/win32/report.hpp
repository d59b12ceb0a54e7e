#pragma once
// The launcher's only output: one failure line appended to the error log.

#include <windows.h>

#include <string_view>

namespace quill::win32 {

// Appends "launcher: <message> (Win32 <code>)" and CR LF to the error log. Does
// nothing when error_log is null or the file cannot be opened or written; never fails visibly.
void report_failure(const wchar_t* error_log, std::string_view message, DWORD code);

}  // namespace quill::win32
