#pragma once
// The launcher's only output: one failure line appended to the error log.

#include <string_view>

namespace quill::linux {

// Appends "launcher: <message> (errno <error>)" and a line feed to the error log, creating the
// file if needed. Does nothing when error_log is null or the file cannot be opened or written;
// never fails visibly, and leaves errno as it was.
void report_failure(const char* error_log, std::string_view message, int error);

}  // namespace quill::linux
