#pragma once
// The launcher's command line: options, their values and the checks that follow the parse.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill {

// The argument vector as the platform split it; argument 0 is the launcher's own path.
using ArgumentVector = std::span<const std::u16string>;

inline constexpr std::u16string_view CWD_OPTION = u"--cwd";
inline constexpr std::u16string_view STDOUT_OPTION = u"--stdout";
inline constexpr std::u16string_view STDERR_OPTION = u"--stderr";
inline constexpr std::u16string_view ENV_OPTION = u"--env";
inline constexpr std::u16string_view END_OF_OPTIONS = u"--";

// Changes to the launcher's own environment, which the child inherits.
class EnvironmentEditor {
 public:
  virtual ~EnvironmentEditor() = default;
  // Sets name to a non-empty value; false when the platform refuses.
  virtual bool set_variable(std::u16string_view name, std::u16string_view value) = 0;
  // Removes name; false when the platform refuses.
  virtual bool remove_variable(std::u16string_view name) = 0;
};

enum class PathKind { missing, file, directory };

// Asks the file system what a path names; a path whose attributes cannot be read is missing.
class PathProbe {
 public:
  virtual ~PathProbe() = default;
  // What the path names right now.
  virtual PathKind path_kind(std::u16string_view path) = 0;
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

// Reads option pairs up to "--", applying each "--env" to the environment at once.
ParseOutcome parse_launcher_arguments(ArgumentVector arguments, EnvironmentEditor& environment);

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
ArgumentCheck check_launcher_arguments(ArgumentVector arguments, const LaunchOptions& options, PathProbe& probe);

}  // namespace quill
