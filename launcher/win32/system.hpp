#pragma once
// The launcher's view of its own process: the argument vector, the environment, the file system.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "launcher/arguments.hpp"
#include "launcher/win32/handles.hpp"

namespace quill::win32 {

// The 16-bit text as a zero-terminated wide string.
std::wstring to_wide(std::u16string_view text);

// Splits the process command line by the system's rules; values is null when it cannot.
void split_command_line(LocalArgv& argv);

// Copies the split arguments for the portable parser (the vector keeps the positions).
std::vector<std::u16string> copy_arguments(const LocalArgv& argv);

// Sets and removes variables of this process with SetEnvironmentVariableW.
class ProcessEnvironment final : public EnvironmentEditor {
 public:
  bool set_variable(std::u16string_view name, std::u16string_view value) override;
  bool remove_variable(std::u16string_view name) override;
};

// Reads what a path names with GetFileAttributesW.
class FileAttributesProbe final : public PathProbe {
 public:
  PathKind path_kind(std::u16string_view path) override;
};

}  // namespace quill::win32
