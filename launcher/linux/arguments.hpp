#pragma once
// What the portable argument handling asks of Linux: the process's environment and the file
// system. Arguments are bytes, handed on as they came.

#include <string>
#include <string_view>
#include <vector>

#include "launcher/arguments.hpp"

namespace quill::linux {

// Copies main's argument vector for the portable parser (the vector keeps the positions).
std::vector<std::string> copy_arguments(int argc, char** argv);

// Sets and removes variables of this process with setenv and unsetenv.
class ProcessEnvironment final : public EnvironmentEditor<char> {
 public:
  bool set_variable(std::string_view name, std::string_view value) override;
  bool remove_variable(std::string_view name) override;
};

// Reads what a path names with stat, following symbolic links.
class FileStatusProbe final : public PathProbe<char> {
 public:
  PathKind path_kind(std::string_view path) override;
};

}  // namespace quill::linux
