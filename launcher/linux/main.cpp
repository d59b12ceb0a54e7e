// Entry of the launcher: starts one child with its folder, environment changes and logs, ties
// the lifetime of the child and of everything it starts to its own, and exits with the child's
// status, or with 1 after a line in the error log.

#include <errno.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/arguments.hpp"
#include "launcher/failure_line.hpp"
#include "launcher/linux/arguments.hpp"
#include "launcher/linux/child.hpp"
#include "launcher/linux/report.hpp"
#include "launcher/linux/signals.hpp"
#include "launcher/linux/streams.hpp"

namespace quill::linux {
namespace {

constexpr int LAUNCHER_FAILURE = 1;

// The argument at index, or null when the option was not given.
const char* argument_at(char** argv, std::optional<std::size_t> index) { return index ? argv[*index] : nullptr; }

// Whether the namespaces may be tried (the variable may also come from an "--env").
bool namespace_allowed() {
  const char* value = ::getenv(NO_NAMESPACE_VARIABLE);
  return value == nullptr || *value == '\0';
}

// Every step in order; what is held so far is released on the way out.
int run_launcher(int argc, char** argv) {
  keep_standard_descriptors_open();

  const std::vector<std::string> arguments = copy_arguments(argc, argv);
  ProcessEnvironment environment;
  const ParseOutcome parsed = parse_launcher_arguments(arguments, environment);
  const LaunchOptions& options = parsed.options;
  const char* error_log = argument_at(argv, options.stderr_log);
  FileStatusProbe probe;
  if (!parsed.ok || check_launcher_arguments(arguments, options, probe) != ArgumentCheck::passed) {
    report_failure(error_log, INVALID_ARGUMENTS, errno);
    return LAUNCHER_FAILURE;
  }

  const std::optional<ChildLaunch> launch =
      prepare_child_launch(argc, argv, static_cast<int>(*options.program), argv[*options.cwd]);
  if (!launch) {
    report_failure(error_log, CANNOT_CREATE_CHILD, errno);
    return LAUNCHER_FAILURE;
  }
  ChildStreams streams = open_child_streams(argv[*options.stdout_log], argv[*options.stderr_log], error_log);
  if (!streams.complete()) {
    report_failure(error_log, CANNOT_INITIALIZE_HANDLES, errno);
    return LAUNCHER_FAILURE;
  }
  // Until here a stop request ends the launcher at once (nothing has started; opening a FIFO
  // log may wait for its reader). From here the launcher hands it on to the child.
  take_supervised_signals();
  return run_child(*launch, streams, error_log, namespace_allowed());
}

}  // namespace
}  // namespace quill::linux

int main(int argc, char** argv) {
  try {
    return quill::linux::run_launcher(argc, argv);
  } catch (...) {
    // Only running out of memory gets here; what was held has been released on the way.
    return 1;
  }
}
