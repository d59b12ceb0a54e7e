#pragma once
// The single-instance guard: an exclusive lock on a file in the user's runtime directory.
//
// The kernel drops an flock lock when the last descriptor of its open file closes, so the
// guard is released however the process ends, a crash or SIGKILL included. The file
// itself stays behind (removing it would race with a starting instance); it is empty.

#include <optional>
#include <string>
#include <string_view>

#include "tray/platform.hpp"

namespace quill::linux {

// The folder that holds guard files: $XDG_RUNTIME_DIR when it is set to an absolute path,
// else /tmp/quillmere-<uid>, made private to the user. Nothing when neither is there.
struct GuardFolder {
  std::string path;
  int error = 0;  // errno when the folder cannot be used
};
GuardFolder guard_folder();

// The lock file's name for a guard name such as "Local\Quillmere.Tray.<identity>": the
// name without its "Local\" namespace, plus ".lock". Nothing when what remains is not a
// plain file name (letters, digits, '.', '_', '-'; no leading '.').
std::optional<std::string> guard_file_name(std::string_view name);

// Takes the guard for name: taken, held by another process, or failed with errno's text.
GuardOutcome acquire_file_guard(std::string_view name);

}  // namespace quill::linux
