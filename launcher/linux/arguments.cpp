#include "launcher/linux/arguments.hpp"

#include <stdlib.h>
#include <sys/stat.h>

namespace quill::linux {

std::vector<std::string> copy_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool ProcessEnvironment::set_variable(std::string_view name, std::string_view value) {
  // A zero byte cannot come from an argument; setenv refuses what else it cannot hold.
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool ProcessEnvironment::remove_variable(std::string_view name) {
  return ::unsetenv(std::string(name).c_str()) == 0;
}

PathKind FileStatusProbe::path_kind(std::string_view path) {
  struct stat status {};
  if (::stat(std::string(path).c_str(), &status) != 0) return PathKind::missing;
  return S_ISDIR(status.st_mode) ? PathKind::directory : PathKind::file;
}

}  // namespace quill::linux
