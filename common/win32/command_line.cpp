#include "common/win32/command_line.hpp"

#include <shellapi.h>

namespace quill::win32 {

CommandLineArguments split_own_command_line() {
  CommandLineArguments arguments;
  arguments.vector.reset(::CommandLineToArgvW(::GetCommandLineW(), &arguments.count));
  if (!arguments.vector) arguments.count = 0;
  return arguments;
}

}  // namespace quill::win32
