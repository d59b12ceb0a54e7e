#include "e2e_support.hpp"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace quill::launcher_e2e {

std::wstring beside_this_exe(const std::wstring& file_name) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
  path.resize(length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + file_name;
}

std::wstring quote_argument(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t pending = 0;  // backslashes not yet written
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++pending;
    } else {
      out.append(c == L'"' ? 2 * pending + 1 : pending, L'\\');
      out.push_back(c);
      pending = 0;
    }
  }
  out.append(2 * pending, L'\\');
  return out + L"\"";
}

Process::Process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                 const wchar_t* working_directory, bool inherit_handles) {
  std::wstring command_line = quote_argument(program);
  for (const std::wstring& argument : arguments) command_line += L" " + quote_argument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created{};
  if (::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit_handles, CREATE_NO_WINDOW, nullptr,
                       working_directory, &startup, &created)) {
    ::CloseHandle(created.hThread);
    process_ = created.hProcess;
  }
}

Process::~Process() {
  if (process_ == nullptr) return;
  if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, 5000);
  }
  ::CloseHandle(process_);
}

std::optional<DWORD> Process::wait(DWORD timeout_ms) {
  if (process_ == nullptr || ::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_, &code)) return std::nullopt;
  return code;
}

void Process::terminate(UINT exit_code) {
  if (process_ != nullptr) ::TerminateProcess(process_, exit_code);
}

std::optional<DWORD> run_to_end(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                const wchar_t* working_directory) {
  Process process(program, arguments, working_directory);
  return process.wait();
}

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
  HANDLE search = ::FindFirstFileW((path_ + L"\\*.pid").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    ::FindClose(search);
    ::Sleep(300);
  }
  // A process that has just ended (the console host of a child) may still hold its working
  // folder for a moment; try again for a while.
  for (int tries = 0; tries < 50 && exists(path_); ++tries) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
    if (exists(path_)) ::Sleep(100);
  }
}

std::optional<std::string> read_file(const std::wstring& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string content;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) content.append(buffer, got);
  ::CloseHandle(file);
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
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  ::CloseHandle(file);
  return ok;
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

std::string utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace quill::launcher_e2e
