// The text of the launcher's failure lines (their UTF-8 form is the Win32 text conversion's,
// tested with it).

#include <gtest/gtest.h>

#include <string>

#include "launcher/failure_line.hpp"

namespace quill {
namespace {

TEST(FailureLine, NamesMessageAndCodeAndEndsWithCarriageReturnLineFeed) {
  EXPECT_EQ(format_failure_line(CANNOT_CREATE_CHILD, 2), u"launcher: Cannot create child process (Win32 2)\r\n");
  EXPECT_EQ(format_failure_line(STDOUT_LOG_UNAVAILABLE, 0), u"launcher: stdout log unavailable; using NUL (Win32 0)\r\n");
}

TEST(FailureLine, WritesTheCodeAsUnsignedDecimal) {
  EXPECT_EQ(format_failure_line(INVALID_ARGUMENTS, 4294967295u),
            u"launcher: Invalid launcher arguments (Win32 4294967295)\r\n");
  EXPECT_EQ(format_failure_line(INVALID_ARGUMENTS, 3221225477u),
            u"launcher: Invalid launcher arguments (Win32 3221225477)\r\n");
}

TEST(FailureLine, KeepsTheMessageAsItIs) {
  EXPECT_EQ(format_failure_line(u"\u00e9\u20ac\U0001F600\xD800", 1), u"launcher: \u00e9\u20ac\U0001F600\xD800 (Win32 1)\r\n");
}

TEST(FailureLine, ALineThatDoesNotFitItsBufferIsNotWritten) {
  // "launcher: " + message + " (Win32 0)\r\n" is 22 characters around the message; the
  // buffer keeps one character for the terminating zero.
  const std::u16string fits(MAX_FAILURE_LINE - 1 - 22, u'x');
  EXPECT_EQ(format_failure_line(fits, 0).size(), MAX_FAILURE_LINE - 1);
  const std::u16string too_long(MAX_FAILURE_LINE - 22, u'x');
  EXPECT_EQ(format_failure_line(too_long, 0), u"");
}

}  // namespace
}  // namespace quill
