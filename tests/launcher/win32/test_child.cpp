// A console program that the launcher tests start through the launcher. It runs the commands
// on its command line in order:
//   --argv FILE        its arguments as split by CommandLineToArgvW (FILE.shell) and by the
//                      C runtime (FILE.crt): UTF-16, each argument followed by a zero
//   --cwd FILE         its working directory (UTF-16)
//   --env NAME FILE    "set:" and the value of NAME, or "unset" (UTF-16)
//   --stdin FILE       everything it reads from standard input, and into FILE.type the kind
//                      of that input: "char" (the null device is one), "pipe", "disk",
//                      "unknown" or "none"
//   --out TEXT         TEXT in UTF-8 on standard output; --err TEXT the same on standard error
//   --grandchild FILE  starts a copy of itself with --heartbeat FILE and does not wait for it
//   --wait-grow FILE   waits (up to 10 s) until FILE has content
//   --heartbeat FILE   appends one byte to FILE every 100 ms until a file "stop" appears
//                      beside FILE (or 60 s pass); writes its process id to FILE.pid first
//   --self FILE        the full path of its own executable (UTF-16)
//   --error-mode FILE  its error mode, GetErrorMode, in decimal (UTF-16)
//   --handle VALUE FILE  what the handle value (decimal) names here: "none", or "type N" with
//                      its GetFileType; on a pipe it also writes "leaked" into it
//   --exit CODE        exits at once with CODE (unsigned decimal)
// Any other argument is skipped. Without --exit it exits with 0.

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "common/win32/command_line.hpp"
#include "common/win32/handles.hpp"
#include "common/win32/text.hpp"
#include "tests/support/win32/child_process.hpp"

namespace {

using quill::win32::unique_handle;
using quill::win32::unique_hfile;

// Replaces FILE with the given bytes.
void write_file(const std::wstring& path, const void* data, std::size_t size) {
  const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  ::WriteFile(file.get(), data, static_cast<DWORD>(size), &written, nullptr);
}

// The kind of file a handle is, as GetFileType tells it.
std::wstring file_type_name(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return L"none";
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return L"char";
    case FILE_TYPE_PIPE: return L"pipe";
    case FILE_TYPE_DISK: return L"disk";
    default: return L"unknown";
  }
}

// Replaces FILE with the text in UTF-16.
void write_text(const std::wstring& path, const std::wstring& text) {
  write_file(path, text.data(), text.size() * sizeof(wchar_t));
}

// The arguments, each followed by a zero character.
std::wstring joined(int count, wchar_t** values) {
  std::wstring out;
  for (int i = 0; i < count; ++i) {
    out += values[i];
    out.push_back(L'\0');
  }
  return out;
}

// Writes TEXT in UTF-8 to one of the standard handles.
void write_standard(DWORD which, const std::wstring& text) {
  const std::string bytes = quill::win32::to_utf8_replacing(text);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Size of FILE, or 0 when it cannot be read.
ULONGLONG size_of(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The folder that holds path, with its trailing backslash.
std::wstring folder_of(const std::wstring& path) {
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

// Appends a byte every 100 ms until told to stop.
void heartbeat(const std::wstring& path) {
  const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
  write_text(path + L".pid", pid);
  const std::wstring stop = folder_of(path) + L"stop";
  const unique_hfile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  for (int beat = 0; beat < 600 && ::GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES; ++beat) {
    DWORD written = 0;
    ::WriteFile(file.get(), ".", 1, &written, nullptr);
    ::Sleep(100);
  }
}

// Starts a copy of this program that beats into path.
void start_grandchild(const std::wstring& path) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command_line = quill::testing_support::command_line(self, {L"--heartbeat", path});
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION created{};
  if (::CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created)) {
    // Not waited for: the grandchild is meant to outlive this program.
    const unique_handle thread(created.hThread);
    const unique_handle process(created.hProcess);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view command = argv[i];
    const bool has_value = i + 1 < argc;
    if (command == L"--argv" && has_value) {
      const std::wstring file = argv[++i];
      const quill::win32::CommandLineArguments shell = quill::win32::split_own_command_line();
      const std::wstring from_shell = joined(shell.count, shell.vector.get());
      write_text(file + L".shell", from_shell);
      write_text(file + L".crt", joined(argc, argv));
    } else if (command == L"--cwd" && has_value) {
      wchar_t cwd[MAX_PATH * 2];
      const DWORD length = ::GetCurrentDirectoryW(MAX_PATH * 2, cwd);
      write_text(argv[++i], std::wstring(cwd, length));
    } else if (command == L"--env" && i + 2 < argc) {
      const wchar_t* name = argv[++i];
      const std::wstring file = argv[++i];
      wchar_t value[4096];
      const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
      const bool set = length != 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND;
      write_text(file, set ? L"set:" + std::wstring(value, length) : L"unset");
    } else if (command == L"--stdin" && has_value) {
      const HANDLE standard_input = ::GetStdHandle(STD_INPUT_HANDLE);
      std::string input;
      char buffer[4096];
      DWORD got = 0;
      while (::ReadFile(standard_input, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        input.append(buffer, got);
      }
      const std::wstring file = argv[++i];
      write_file(file, input.data(), input.size());
      write_text(file + L".type", file_type_name(standard_input));
    } else if (command == L"--out" && has_value) {
      write_standard(STD_OUTPUT_HANDLE, argv[++i]);
    } else if (command == L"--err" && has_value) {
      write_standard(STD_ERROR_HANDLE, argv[++i]);
    } else if (command == L"--grandchild" && has_value) {
      start_grandchild(argv[++i]);
    } else if (command == L"--wait-grow" && has_value) {
      const std::wstring file = argv[++i];
      for (int tries = 0; tries < 1000 && size_of(file) == 0; ++tries) ::Sleep(10);
    } else if (command == L"--heartbeat" && has_value) {
      heartbeat(argv[++i]);
    } else if (command == L"--self" && has_value) {
      std::wstring self(32768, L'\0');
      self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
      write_text(argv[++i], self);
    } else if (command == L"--error-mode" && has_value) {
      write_text(argv[++i], std::to_wstring(::GetErrorMode()));
    } else if (command == L"--handle" && i + 2 < argc) {
      HANDLE value = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[++i], nullptr, 10)));
      const std::wstring file = argv[++i];
      DWORD flags = 0;
      if (!::GetHandleInformation(value, &flags)) {
        write_text(file, L"none");
      } else {
        const DWORD type = ::GetFileType(value);
        if (type == FILE_TYPE_PIPE) {
          DWORD written = 0;
          ::WriteFile(value, "leaked", 6, &written, nullptr);
        }
        write_text(file, L"type " + std::to_wstring(type));
      }
    } else if (command == L"--exit" && has_value) {
      ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[++i], nullptr, 10)));
    }
  }
  return 0;
}
