// The text of the launcher's failure lines, in each system's form.

#include <gtest/gtest.h>

#include <string>

#include "launcher/failure_line.hpp"

namespace quill {
namespace {

constexpr FailureLineForm WINDOWS{"Win32", "\r\n"};
constexpr FailureLineForm LINUX{"errno", "\n"};

TEST(FailureLine, NamesMessageAndCodeInTheSystemsForm) {
  EXPECT_EQ(format_failure_line(CANNOT_CREATE_CHILD, 2, WINDOWS), "launcher: Cannot create child process (Win32 2)\r\n");
  EXPECT_EQ(format_failure_line(STDOUT_LOG_UNAVAILABLE, 0, WINDOWS),
            "launcher: stdout log unavailable; using NUL (Win32 0)\r\n");
  EXPECT_EQ(format_failure_line(CANNOT_CREATE_CHILD, 13, LINUX), "launcher: Cannot create child process (errno 13)\n");
}

TEST(FailureLine, WritesTheCodeAsUnsignedDecimal) {
  EXPECT_EQ(format_failure_line(INVALID_ARGUMENTS, 4294967295u, WINDOWS),
            "launcher: Invalid launcher arguments (Win32 4294967295)\r\n");
  EXPECT_EQ(format_failure_line(INVALID_ARGUMENTS, 3221225477u, WINDOWS),
            "launcher: Invalid launcher arguments (Win32 3221225477)\r\n");
}

TEST(FailureLine, KeepsTheMessageAsItIs) {
  EXPECT_EQ(format_failure_line("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 1, WINDOWS),
            "launcher: \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 (Win32 1)\r\n");
}

TEST(FailureLine, ALineThatDoesNotFitItsBufferIsNotWritten) {
  // "launcher: " + message + " (Win32 0)\r\n" is 22 characters around the message; the
  // buffer keeps one character for the terminating zero.
  const std::string fits(MAX_FAILURE_LINE - 1 - 22, 'x');
  EXPECT_EQ(format_failure_line(fits, 0, WINDOWS).size(), MAX_FAILURE_LINE - 1);
  const std::string too_long(MAX_FAILURE_LINE - 22, 'x');
  EXPECT_EQ(format_failure_line(too_long, 0, WINDOWS), "");
}

}  // namespace
}  // namespace quill
