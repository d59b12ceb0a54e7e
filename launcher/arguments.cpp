#include "launcher/arguments.hpp"

#include <algorithm>

namespace quill {
namespace {

// Whether the argument is exactly the ASCII word, unit for unit.
template <class Char>
bool is_word(std::basic_string_view<Char> argument, std::string_view word) {
  return std::ranges::equal(argument, word, [](Char a, char w) { return a == static_cast<Char>(w); });
}

// Applies one "--env" value; false when it has no name or the platform refuses it.
template <class Char>
bool apply_environment_change(std::basic_string_view<Char> assignment, EnvironmentEditor<Char>& environment) {
  const std::size_t equals = assignment.find(static_cast<Char>('='));
  if (equals == std::basic_string_view<Char>::npos || equals == 0) return false;
  const std::basic_string_view<Char> name = assignment.substr(0, equals);
  const std::basic_string_view<Char> value = assignment.substr(equals + 1);
  return value.empty() ? environment.remove_variable(name) : environment.set_variable(name, value);
}

}  // namespace

template <class Char>
ParseOutcome parse_launcher_arguments(std::type_identity_t<ArgumentVector<Char>> arguments, EnvironmentEditor<Char>& environment) {
  ParseOutcome outcome;
  LaunchOptions& options = outcome.options;
  const std::size_t count = arguments.size();
  if (count < 2) return outcome;

  for (std::size_t i = 1; i < count; i += 2) {
    const std::basic_string_view<Char> word = arguments[i];
    if (is_word(word, END_OF_OPTIONS)) {
      options.program = i + 1;
      break;
    }
    if (i + 1 >= count) return outcome;
    if (is_word(word, CWD_OPTION)) {
      options.cwd = i + 1;
    } else if (is_word(word, STDOUT_OPTION)) {
      options.stdout_log = i + 1;
    } else if (is_word(word, STDERR_OPTION)) {
      options.stderr_log = i + 1;
    } else if (is_word(word, ENV_OPTION)) {
      if (!apply_environment_change(std::basic_string_view<Char>(arguments[i + 1]), environment)) return outcome;
    } else {
      return outcome;
    }
  }
  outcome.ok = true;
  return outcome;
}

template <class Char>
ArgumentCheck check_launcher_arguments(std::type_identity_t<ArgumentVector<Char>> arguments, const LaunchOptions& options,
                                       PathProbe<Char>& probe) {
  if (!options.cwd || !options.stdout_log) return ArgumentCheck::cwd_or_stdout_missing;
  if (!options.stderr_log) return ArgumentCheck::stderr_missing;
  if (!options.program || *options.program >= arguments.size()) return ArgumentCheck::no_program;
  if (probe.path_kind(arguments[*options.program]) != PathKind::file) return ArgumentCheck::program_not_a_file;
  if (probe.path_kind(arguments[*options.cwd]) != PathKind::directory) return ArgumentCheck::cwd_not_a_directory;
  return ArgumentCheck::passed;
}

template ParseOutcome parse_launcher_arguments<char>(ArgumentVector<char>, EnvironmentEditor<char>&);
template ParseOutcome parse_launcher_arguments<char16_t>(ArgumentVector<char16_t>, EnvironmentEditor<char16_t>&);
template ArgumentCheck check_launcher_arguments<char>(ArgumentVector<char>, const LaunchOptions&, PathProbe<char>&);
template ArgumentCheck check_launcher_arguments<char16_t>(ArgumentVector<char16_t>, const LaunchOptions&, PathProbe<char16_t>&);

}  // namespace quill
