#pragma once
// The launcher's own failure reports: their messages and the line written to the error log.

#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::string_view CANNOT_PARSE_COMMAND_LINE = "Cannot parse launcher command line";
inline constexpr std::string_view INVALID_ARGUMENTS = "Invalid launcher arguments";
inline constexpr std::string_view CANNOT_BUILD_COMMAND_LINE = "Cannot build child command line";
inline constexpr std::string_view STDOUT_LOG_UNAVAILABLE = "stdout log unavailable; using NUL";
inline constexpr std::string_view CANNOT_INITIALIZE_HANDLES = "Cannot initialize child handles";
inline constexpr std::string_view CANNOT_CREATE_CHILD = "Cannot create child process";
inline constexpr std::string_view CANNOT_ASSIGN_CHILD = "Cannot assign child process to cleanup job";
inline constexpr std::string_view CANNOT_RESUME_CHILD = "Cannot resume child process";
inline constexpr std::string_view CANNOT_WAIT_FOR_CHILD = "Cannot wait for child process";
inline constexpr std::string_view CANNOT_READ_EXIT_CODE = "Cannot read child exit code";

// How a system writes its lines: the name of its error codes and its line end.
struct FailureLineForm {
  std::string_view code_name;  // "Win32", "errno"
  std::string_view line_end;   // "\r\n", "\n"
};

// Room for one formatted line, its terminating zero included.
inline constexpr std::size_t MAX_FAILURE_LINE = 511;

// "launcher: <message> (<code name> <code>)" and the line end, in UTF-8; empty when the line
// does not fit in MAX_FAILURE_LINE, so that nothing is written.
std::string format_failure_line(std::string_view message, std::uint32_t code, const FailureLineForm& form);

}  // namespace quill
