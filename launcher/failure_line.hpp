#pragma once
// The launcher's own failure reports: their messages and the line written to the error log.

#include <cstdint>
#include <string>
#include <string_view>

namespace quill {

inline constexpr std::u16string_view CANNOT_PARSE_COMMAND_LINE = u"Cannot parse launcher command line";
inline constexpr std::u16string_view INVALID_ARGUMENTS = u"Invalid launcher arguments";
inline constexpr std::u16string_view CANNOT_BUILD_COMMAND_LINE = u"Cannot build child command line";
inline constexpr std::u16string_view STDOUT_LOG_UNAVAILABLE = u"stdout log unavailable; using NUL";
inline constexpr std::u16string_view CANNOT_INITIALIZE_HANDLES = u"Cannot initialize child handles";
inline constexpr std::u16string_view CANNOT_CREATE_CHILD = u"Cannot create child process";
inline constexpr std::u16string_view CANNOT_ASSIGN_CHILD = u"Cannot assign child process to cleanup job";
inline constexpr std::u16string_view CANNOT_RESUME_CHILD = u"Cannot resume child process";
inline constexpr std::u16string_view CANNOT_WAIT_FOR_CHILD = u"Cannot wait for child process";
inline constexpr std::u16string_view CANNOT_READ_EXIT_CODE = u"Cannot read child exit code";

// Room for one formatted line in 16-bit characters, its terminating zero included.
inline constexpr std::size_t MAX_FAILURE_LINE = 511;

// "launcher: <message> (Win32 <code>)" with CR LF; empty when the line does not fit in
// MAX_FAILURE_LINE, so that nothing is written. The platform writes it in UTF-8.
std::u16string format_failure_line(std::u16string_view message, std::uint32_t code);

}  // namespace quill
