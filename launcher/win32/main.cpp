// Entry of the launcher: a program without console or window that starts one child in a job,
// waits for it and exits with its exit code, or with 1 after a line in the error log.

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "common/win32/handles.hpp"
#include "launcher/arguments.hpp"
#include "launcher/failure_line.hpp"
#include "launcher/win32/arguments.hpp"
#include "launcher/win32/child.hpp"
#include "launcher/win32/report.hpp"
#include "launcher/win32/streams.hpp"

namespace quill::win32 {
namespace {

constexpr DWORD LAUNCHER_FAILURE = 1;

// The argument at index, or null when the option was not given.
const wchar_t* argument_at(const CommandLineArguments& argv, std::optional<std::size_t> index) {
  return index ? argv.values()[*index] : nullptr;
}

// Every step in order; what is held so far is released in reverse order on the way out.
DWORD run_launcher() {
  const CommandLineArguments argv = split_own_command_line();
  if (!argv.vector) {
    report_failure(nullptr, CANNOT_PARSE_COMMAND_LINE, ::GetLastError());
    return LAUNCHER_FAILURE;
  }

  const std::vector<std::u16string> arguments = copy_arguments(argv);
  ProcessEnvironment environment;
  const ParseOutcome parsed = parse_launcher_arguments(arguments, environment);
  const LaunchOptions& options = parsed.options;
  const wchar_t* error_log = argument_at(argv, options.stderr_log);
  FileAttributesProbe probe;
  if (!parsed.ok || check_launcher_arguments(arguments, options, probe) != ArgumentCheck::passed) {
    report_failure(error_log, INVALID_ARGUMENTS, ::GetLastError());
    return LAUNCHER_FAILURE;
  }

  const std::size_t program = *options.program;
  std::variant<ChildLaunch, std::string_view> prepared = prepare_child_launch(
      arguments[program], std::span<const std::u16string>(arguments).subspan(program + 1), argv.values()[*options.cwd]);
  if (const auto* failure = std::get_if<std::string_view>(&prepared)) {
    report_failure(error_log, *failure, ::GetLastError());
    return LAUNCHER_FAILURE;
  }

  ChildStreams streams =
      open_child_streams(argument_at(argv, options.stdout_log), argument_at(argv, options.stderr_log), error_log);
  unique_handle job = create_cleanup_job();
  if (!streams.complete() || !job) {
    report_failure(error_log, CANNOT_INITIALIZE_HANDLES, ::GetLastError());
    return LAUNCHER_FAILURE;
  }
  Win32ChildSystem system(error_log);
  return run_child(system, std::get<ChildLaunch>(prepared), streams, job);
}

}  // namespace
}  // namespace quill::win32

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    return static_cast<int>(quill::win32::run_launcher());
  } catch (...) {
    // Only running out of memory gets here; the handles held have been released on the way.
    return 1;
  }
}
