#include "launcher/win32/arguments.hpp"

#include <new>

#include "common/win32/text.hpp"

namespace quill::win32 {

std::vector<std::u16string> copy_arguments(const CommandLineArguments& argv) {
  std::vector<std::u16string> arguments;
  arguments.reserve(argv.values().size());
  for (const wchar_t* value : argv.values()) arguments.push_back(to_u16(value));
  return arguments;
}

bool ProcessEnvironment::set_variable(std::u16string_view name, std::u16string_view value) {
  try {
    return ::SetEnvironmentVariableW(to_wide(name).c_str(), to_wide(value).c_str()) != FALSE;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ProcessEnvironment::remove_variable(std::u16string_view name) {
  try {
    return ::SetEnvironmentVariableW(to_wide(name).c_str(), nullptr) != FALSE;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

PathKind FileAttributesProbe::path_kind(std::u16string_view path) {
  const DWORD attributes = ::GetFileAttributesW(to_wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
}

}  // namespace quill::win32
