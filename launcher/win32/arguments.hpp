#pragma once
// What the portable argument handling asks of Win32: the process's own argument vector, its
// environment and the file system.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/win32/command_line.hpp"
#include "launcher/arguments.hpp"

namespace quill::win32 {

// Copies the split arguments for the portable parser (the vector keeps the positions).
std::vector<std::u16string> copy_arguments(const CommandLineArguments& argv);

// Sets and removes variables of this process with SetEnvironmentVariableW.
class ProcessEnvironment final : public EnvironmentEditor<char16_t> {
 public:
  bool set_variable(std::u16string_view name, std::u16string_view value) override;
  bool remove_variable(std::u16string_view name) override;
};

// Reads what a path names with GetFileAttributesW.
class FileAttributesProbe final : public PathProbe<char16_t> {
 public:
  PathKind path_kind(std::u16string_view path) override;
};

}  // namespace quill::win32
