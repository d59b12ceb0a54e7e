// Entry of quillmere_tray.exe: wires the Win32 streams and platform to the portable core.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/win32/command_line.hpp"
#include "common/win32/text.hpp"
#include "tray/diagnostics.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/startup.hpp"
#include "tray/win32/platform.hpp"
#include "tray/win32/streams.hpp"

namespace {

using quill::win32::to_utf8_strict;

// The identity variable in UTF-8; nothing when missing or not valid Unicode.
std::optional<std::string> read_identity() {
  std::wstring name = quill::win32::to_utf16_replacing(quill::IDENTITY_VARIABLE);
  DWORD size = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) {
    // Zero is both "missing" and "set to the empty text".
    return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
  }
  std::wstring value(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(name.c_str(), value.data(), size);
  value.resize(length);
  return to_utf8_strict(value);
}

// The whole argument vector in UTF-8; arguments that are not valid Unicode become empty.
std::vector<std::string> read_arguments() {
  std::vector<std::string> arguments;
  const quill::win32::CommandLineArguments argv = quill::win32::split_own_command_line();
  for (const wchar_t* argument : argv.values()) {
    arguments.push_back(to_utf8_strict(argument).value_or(std::string()));
  }
  return arguments;
}

}  // namespace

int main() {
  // Static, not local to main: the writers keep these pointers for the life of the process,
  // and the detached reader thread may still write a "protocol-error" or a diagnostic after
  // main's own frame is gone, while the process exits.
  static quill::win32::HandleOutput standard_output(STD_OUTPUT_HANDLE);
  static quill::win32::HandleOutput standard_error(STD_ERROR_HANDLE);
  quill::set_event_output(&standard_output);
  quill::set_diagnostic_output(&standard_error);
  // Fatal platform failures end the process at once, without clean-up.
  quill::set_fatal_terminator([] { ::TerminateProcess(::GetCurrentProcess(), 3); });

  std::optional<std::string> identity = read_identity();
  std::vector<std::string> arguments = read_arguments();
  auto platform = quill::win32::create_platform();
  return quill::run_tray_program(*platform, identity, arguments);
}
