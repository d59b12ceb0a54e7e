#pragma once
// This process's own command line, split into arguments by the system's rules.

#include <windows.h>

#include <span>

#include "common/win32/handles.hpp"

namespace quill::win32 {

// The argument vector of CommandLineToArgvW, argument 0 first.
struct CommandLineArguments {
  unique_local_ptr<wchar_t*> vector;
  int count = 0;

  // The arguments; empty when the line could not be split.
  std::span<wchar_t* const> values() const {
    return vector ? std::span<wchar_t* const>(vector.get(), static_cast<std::size_t>(count)) : std::span<wchar_t* const>();
  }
};

// Splits GetCommandLineW; the vector is null when the system cannot (last error set).
CommandLineArguments split_own_command_line();

}  // namespace quill::win32
