#include "launcher/arguments.hpp"

namespace quill {
namespace {

// Applies one "--env" value; false when it has no name or the platform refuses it.
bool apply_environment_change(std::u16string_view assignment, EnvironmentEditor& environment) {
  const std::size_t equals = assignment.find(u'=');
  if (equals == std::u16string_view::npos || equals == 0) return false;
  const std::u16string_view name = assignment.substr(0, equals);
  const std::u16string_view value = assignment.substr(equals + 1);
  return value.empty() ? environment.remove_variable(name) : environment.set_variable(name, value);
}

}  // namespace

ParseOutcome parse_launcher_arguments(ArgumentVector arguments, EnvironmentEditor& environment) {
  ParseOutcome outcome;
  LaunchOptions& options = outcome.options;
  const std::size_t count = arguments.size();
  if (count < 2) return outcome;

  for (std::size_t i = 1; i < count; i += 2) {
    const std::u16string_view word = arguments[i];
    if (word == END_OF_OPTIONS) {
      options.program = i + 1;
      break;
    }
    if (i + 1 >= count) return outcome;
    if (word == CWD_OPTION) {
      options.cwd = i + 1;
    } else if (word == STDOUT_OPTION) {
      options.stdout_log = i + 1;
    } else if (word == STDERR_OPTION) {
      options.stderr_log = i + 1;
    } else if (word == ENV_OPTION) {
      if (!apply_environment_change(arguments[i + 1], environment)) return outcome;
    } else {
      return outcome;
    }
  }
  outcome.ok = true;
  return outcome;
}

ArgumentCheck check_launcher_arguments(ArgumentVector arguments, const LaunchOptions& options, PathProbe& probe) {
  if (!options.cwd || !options.stdout_log) return ArgumentCheck::cwd_or_stdout_missing;
  if (!options.stderr_log) return ArgumentCheck::stderr_missing;
  if (!options.program || *options.program >= arguments.size()) return ArgumentCheck::no_program;
  if (probe.path_kind(arguments[*options.program]) != PathKind::file) return ArgumentCheck::program_not_a_file;
  if (probe.path_kind(arguments[*options.cwd]) != PathKind::directory) return ArgumentCheck::cwd_not_a_directory;
  return ArgumentCheck::passed;
}

}  // namespace quill
