#include "e2e_support.hpp"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace quill::launcher_e2e {

TempFolder::TempFolder() {
  static unsigned counter = 0;
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::wstring base(temp, length);
  if (!base.empty() && base.back() == L'\\') base.pop_back();
  path_ = base + L"\\quill-launcher-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
          std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  // Heartbeat writers that a failed test left behind stop when they see this file.
  write_file(path_ + L"\\stop", "");
  WIN32_FIND_DATAW found;
  if (win32::unique_hfind(::FindFirstFileW((path_ + L"\\*.pid").c_str(), &found))) ::Sleep(300);
  // A process that has just ended (the console host of a child) may still hold its working
  // folder for a moment; try again for a while.
  for (int tries = 0; tries < 50 && exists(path_); ++tries) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
    if (exists(path_)) ::Sleep(100);
  }
}

std::optional<std::string> read_file(const std::wstring& path) {
  const win32::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
  return content;
}

std::optional<std::wstring> read_text(const std::wstring& path) {
  const std::optional<std::string> bytes = read_file(path);
  if (!bytes) return std::nullopt;
  std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), bytes->data(), text.size() * sizeof(wchar_t));
  return text;
}

std::optional<std::vector<std::wstring>> read_arguments(const std::wstring& path) {
  const std::optional<std::wstring> text = read_text(path);
  if (!text) return std::nullopt;
  std::vector<std::wstring> arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find(L'\0', start)) != std::wstring::npos; start = end + 1) {
    arguments.push_back(text->substr(start, end - start));
  }
  return arguments;
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  const win32::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::optional<std::uint64_t> file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool exists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool keeps_growing(const std::wstring& path, DWORD timeout_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  std::optional<std::uint64_t> first;
  int growths = 0;
  while (::GetTickCount64() < deadline) {
    const std::optional<std::uint64_t> now = file_size(path);
    if (now && first && *now > *first) ++growths;
    if (growths >= 2) return true;
    if (now && (!first || *now > *first)) first = now;
    ::Sleep(50);
  }
  return false;
}

bool stops_growing(const std::wstring& path, DWORD timeout_ms) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (::GetTickCount64() < deadline) {
    const std::optional<std::uint64_t> before = file_size(path);
    ::Sleep(500);
    if (file_size(path) == before) return true;
  }
  return false;
}

}  // namespace quill::launcher_e2e
