#pragma once
// Text at the Win32 boundary: UTF-8 <-> UTF-16 under two rules for invalid input (refuse it,
// or replace it with U+FFFD), wchar_t <-> char16_t, a length cut that never splits a
// surrogate pair, and the system's text for an error code.

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quill::win32 {

// The same 16-bit units as a wide string, for the system's calls (the portable core holds
// its UTF-16 text as char16_t).
std::wstring to_wide(std::u16string_view text);

// The same 16-bit units as a char16_t string, for the portable core.
std::u16string to_u16(std::wstring_view text);

// UTF-16 of UTF-8; each invalid sequence becomes U+FFFD.
std::wstring to_utf16_replacing(std::string_view utf8);

// UTF-8 of UTF-16; each unpaired surrogate becomes U+FFFD.
std::string to_utf8_replacing(std::wstring_view utf16);

// UTF-8 of UTF-16; nothing when it holds an unpaired surrogate.
std::optional<std::string> to_utf8_strict(std::wstring_view utf16);

// The first units of a UTF-16 text, never ending on the first half of a surrogate pair.
std::wstring cut_utf16(std::wstring text, std::size_t units);

// The system's message for an error code, trailing white space and line breaks removed;
// "Unknown error" when the system has none.
std::string system_message(DWORD code);

}  // namespace quill::win32
