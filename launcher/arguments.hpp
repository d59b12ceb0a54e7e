#pragma once
// The launcher's command line: options, their values and the checks that follow the parse.
// Char is the unit of the system's argument text: char16_t on Windows, where the command line
// is UTF-16, and char on Linux, where arguments are bytes.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace quill {

// The argument vector as the platform split it; argument 0 is the launcher's own path.
template <class Char>
using ArgumentVector = std::span<const std::basic_string<Char>>;

inline constexpr std::string_view CWD_OPTION = "--cwd";
inline constexpr std::string_view STDOUT_OPTION = "--stdout";
inline constexpr std::string_view STDERR_OPTION = "--stderr";
inline constexpr std::string_view ENV_OPTION = "--env";
inline constexpr std::string_view END_OF_OPTIONS = "--";

// Changes to the launcher's own environment, which the child inherits.
template <class Char>
class EnvironmentEditor {
 public:
  virtual ~EnvironmentEditor() = default;
  // Sets name to a non-empty value; false when the platform refuses.
  virtual bool set_variable(std::basic_string_view<Char> name, std::basic_string_view<Char> value) = 0;
  // Removes name; false when the platform refuses.
  virtual bool remove_variable(std::basic_string_view<Char> name) = 0;
};

enum class PathKind { missing, file, directory };

// Asks the file system what a path names; a path whose attributes cannot be read is missing.
template <class Char>
class PathProbe {
 public:
  virtual ~PathProbe() = default;
  // What the path names right now.
  virtual PathKind path_kind(std::basic_string_view<Char> path) = 0;
};

// Positions in the argument vector; nothing is copied. Absent until the option is read.
struct LaunchOptions {
  std::optional<std::size_t> cwd;
  std::optional<std::size_t> stdout_log;
  std::optional<std::size_t> stderr_log;  // also the error log, from the moment it is read
  std::optional<std::size_t> program;     // the argument after "--" (may be past the end)
};

// The result of the parse; options hold what was read up to a failure as well.
struct ParseOutcome {
  bool ok = false;
  LaunchOptions options;
};

// Reads option pairs up to "--", applying each "--env" to the environment at once. (Char is
// taken from the environment, so that a vector of strings converts to the span.)
template <class Char>
ParseOutcome parse_launcher_arguments(std::type_identity_t<ArgumentVector<Char>> arguments, EnvironmentEditor<Char>& environment);

// The first check that failed, in the order they are made.
enum class ArgumentCheck {
  passed,
  cwd_or_stdout_missing,
  stderr_missing,
  no_program,
  program_not_a_file,
  cwd_not_a_directory,
};

// Checks a parsed command line in a fixed order, probing the file system only when needed.
template <class Char>
ArgumentCheck check_launcher_arguments(std::type_identity_t<ArgumentVector<Char>> arguments, const LaunchOptions& options,
                                       PathProbe<Char>& probe);

extern template ParseOutcome parse_launcher_arguments<char>(ArgumentVector<char>, EnvironmentEditor<char>&);
extern template ParseOutcome parse_launcher_arguments<char16_t>(ArgumentVector<char16_t>, EnvironmentEditor<char16_t>&);
extern template ArgumentCheck check_launcher_arguments<char>(ArgumentVector<char>, const LaunchOptions&, PathProbe<char>&);
extern template ArgumentCheck check_launcher_arguments<char16_t>(ArgumentVector<char16_t>, const LaunchOptions&,
                                                       PathProbe<char16_t>&);

}  // namespace quill
