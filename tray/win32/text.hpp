#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary, and the system's text for an error code.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quill::win32 {

// UTF-16 of valid UTF-8; invalid sequences become U+FFFD.
std::wstring to_utf16(std::string_view utf8);

// UTF-8 of UTF-16; nothing when it holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view utf16);

// The system's message for an error code, trailing white space and line breaks removed.
std::string system_message(DWORD code);

}  // namespace quill::win32
