#pragma once
// What every system's launcher does alike, as tables that the end-to-end test of each system
// runs against its real launcher: the argument failures and the logs' size limit. Arguments are UTF-8 with placeholders
// for the test's paths: {temp} its temporary folder, {work} the child's working folder (it
// exists), {out} and {err} the two logs (they do not exist yet), {child} the test child. A '/'
// separates folders; the Windows test turns it into a backslash. The launcher runs with
// {temp} as its current directory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher/failure_line.hpp"

namespace quill::launcher_cases {

// One failure: the launcher's arguments, the message of the line it must append to the error
// log (empty: no error log may appear) and the code in it (absent: whatever the system held).
// The test child, when it is named, is told to record its arguments into {temp}/ran (the
// Windows child writes {temp}/ran.shell and ran.crt); none of them may appear, nor any of the
// further paths in absent. Every case exits with 1.
struct ArgumentFailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
  std::optional<std::uint32_t> code;
  std::vector<std::string> absent = {};
};

// Names the case in failure messages.
inline void PrintTo(const ArgumentFailureCase& c, std::ostream* os) { *os << c.name; }

// Error code 2: ENOENT on Linux, ERROR_FILE_NOT_FOUND on Windows.
inline constexpr std::uint32_t NOT_FOUND = 2;

// The table; both systems add cases of their own beside it.
inline std::vector<ArgumentFailureCase> argument_failure_cases() {
  const std::string invalid(INVALID_ARGUMENTS);
  const std::optional<std::uint32_t> any_code;
  const std::vector<std::string> options{"--cwd", "{work}", "--stdout", "{out}", "--stderr", "{err}"};
  const std::vector<std::string> child{"--", "{child}", "--argv", "{temp}/ran"};
  // The arguments of one case, joined from pieces.
  auto join = [](std::initializer_list<std::vector<std::string>> pieces) {
    std::vector<std::string> joined;
    for (const std::vector<std::string>& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
  };
  return {
      {"no_arguments", {}, "", any_code},
      {"options_without_end_of_options", options, invalid, any_code},
      {"end_of_options_last", join({options, {"--"}}), invalid, any_code},
      {"option_without_value", {"--stderr", "{err}", "--cwd"}, invalid, any_code},
      {"unknown_option", join({{"--stderr", "{err}", "--wait", "1"}, options, child}), invalid, any_code},
      {"single_hyphen", join({{"--stderr", "{err}", "-cwd", "{work}", "--stdout", "{out}"}, child}), invalid, any_code},
      {"upper_case", join({{"--stderr", "{err}", "--CWD", "{work}", "--stdout", "{out}"}, child}), invalid, any_code},
      {"stderr_after_the_fault", join({{"--wait", "1"}, options, child}), "", any_code},
      {"no_stderr", join({{"--cwd", "{work}", "--stdout", "{out}"}, child}), "", any_code},
      {"no_stderr_and_no_program", {"--cwd", "{work}", "--stdout", "{out}", "--"}, "", any_code},
      {"later_stderr_takes_the_report",
       join({{"--stderr", "{temp}/first.log", "--stderr", "{err}", "--bogus", "x"}, child}),
       invalid,
       any_code,
       {"{temp}/first.log"}},
      {"no_cwd", join({{"--stdout", "{out}", "--stderr", "{err}"}, child}), invalid, any_code},
      {"no_stdout", join({{"--cwd", "{work}", "--stderr", "{err}"}, child}), invalid, any_code},
      {"env_without_equals", join({options, {"--env", "NAME"}, child}), invalid, any_code},
      {"env_equals_first", join({options, {"--env", "=x"}, child}), invalid, any_code},
      {"program_missing", join({options, {"--", "{temp}/missing"}}), invalid, NOT_FOUND},
      {"program_is_a_folder", join({options, {"--", "{work}"}}), invalid, any_code},
      {"cwd_missing", join({{"--cwd", "{temp}/nowhere", "--stdout", "{out}", "--stderr", "{err}"}, child}), invalid,
       NOT_FOUND},
      {"cwd_is_a_file", join({{"--cwd", "{child}", "--stdout", "{out}", "--stderr", "{err}"}, child}), invalid, any_code},
  };
}

// A log that exists before the start: its size, and whether it is emptied first (only a log
// past 5 MiB is).
struct LogSizeCase {
  const char* name;
  bool standard_output;  // otherwise standard error
  std::size_t size;
  bool emptied;
};

// Names the case in failure messages.
inline void PrintTo(const LogSizeCase& c, std::ostream* os) { *os << c.name; }

inline constexpr std::size_t FIVE_MIB = 5'242'880;

// What the child appends to the log: --out or --err with this text.
inline constexpr const char* LOG_SIZE_WRITTEN = "hello";

// Whether the log holds what the case expects once the child has appended LOG_SIZE_WRITTEN:
// only that when it was emptied, otherwise its old x's followed by that.
inline testing::AssertionResult holds_what_the_case_expects(const LogSizeCase& c, const std::string& content) {
  const std::string written = LOG_SIZE_WRITTEN;
  const std::string expected = c.emptied ? written : std::string(c.size, 'x') + written;
  if (content == expected) return testing::AssertionSuccess();
  const std::size_t at = content.find_first_not_of('x');
  return testing::AssertionFailure() << content.size() << " bytes instead of " << expected.size() << "; the x's end at "
                                     << (at == std::string::npos ? content.size() : at) << " instead of "
                                     << (c.emptied ? 0 : c.size);
}

inline const std::vector<LogSizeCase> LOG_SIZE_CASES{{"stdout_exactly_five_mib", true, FIVE_MIB, false},
                                                     {"stdout_one_byte_more", true, FIVE_MIB + 1, true},
                                                     {"stderr_exactly_five_mib", false, FIVE_MIB, false},
                                                     {"stderr_one_byte_more", false, FIVE_MIB + 1, true}};

}  // namespace quill::launcher_cases
