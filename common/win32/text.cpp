#include "common/win32/text.hpp"

#include "common/win32/handles.hpp"

namespace quill::win32 {
namespace {

// UTF-8 of UTF-16 with the given WideCharToMultiByte flags; nothing when it refuses.
std::optional<std::string> to_utf8(std::wstring_view utf16, DWORD flags) {
  if (utf16.empty()) return std::string();
  const int units = static_cast<int>(utf16.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), units, nullptr, 0, nullptr, nullptr);
  if (length == 0) return std::nullopt;
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), units, result.data(), length, nullptr, nullptr);
  return result;
}

}  // namespace

std::wstring to_wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string to_u16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

std::wstring to_utf16_replacing(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int bytes = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, result.data(), length);
  return result;
}

std::string to_utf8_replacing(std::wstring_view utf16) { return to_utf8(utf16, 0).value_or(std::string()); }

std::optional<std::string> to_utf8_strict(std::wstring_view utf16) { return to_utf8(utf16, WC_ERR_INVALID_CHARS); }

std::wstring cut_utf16(std::wstring text, std::size_t units) {
  if (text.size() <= units) return text;
  std::size_t keep = units;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

std::string system_message(DWORD code) {
  unique_local_ptr<wchar_t> buffer;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  std::wstring_view text(buffer ? buffer.get() : L"", buffer ? length : 0);
  while (!text.empty() && std::wstring_view(L" \t\r\n").find(text.back()) != std::wstring_view::npos) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "Unknown error";
  return to_utf8_strict(text).value_or("Unknown error");
}

}  // namespace quill::win32
