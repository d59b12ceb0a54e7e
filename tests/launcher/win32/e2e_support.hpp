#pragma once
// Support for the launcher's end-to-end tests: processes started with CreateProcessW and read
// back with exact exit codes, a temporary folder of the test's own, and file helpers.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::launcher_e2e {

// Full path of a file that sits beside the running test executable.
std::wstring beside_this_exe(const std::wstring& file_name);

// Always-quoted argument that the standard splitting rules read back unchanged.
std::wstring quote_argument(const std::wstring& argument);

// A process started without inherited handles (unless asked); ended in the destructor if
// still running.
class Process {
 public:
  // Starts program with the arguments (after argument 0) in working_directory (null: ours);
  // with inherit_handles it inherits every inheritable handle of this process.
  Process(const std::wstring& program, const std::vector<std::wstring>& arguments,
          const wchar_t* working_directory = nullptr, bool inherit_handles = false);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Whether CreateProcessW succeeded.
  bool started() const { return process_ != nullptr; }
  // Waits for the exit; the full 32-bit exit code, or nothing on time-out.
  std::optional<DWORD> wait(DWORD timeout_ms = 30000);
  // Ends the process from outside, as a task manager would.
  void terminate(UINT exit_code);

 private:
  HANDLE process_ = nullptr;
};

// Runs program to its end; its exit code, or nothing when it cannot start or takes too long.
std::optional<DWORD> run_to_end(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                const wchar_t* working_directory = nullptr);

// A fresh folder under the temporary path, removed with its content at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing backslash.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Whole content of a file, or nothing if it cannot be opened.
std::optional<std::string> read_file(const std::wstring& path);
// Content of a UTF-16 file written by the test child.
std::optional<std::wstring> read_text(const std::wstring& path);
// Arguments from a file of zero-terminated UTF-16 strings.
std::optional<std::vector<std::wstring>> read_arguments(const std::wstring& path);
// Replaces a file with the bytes.
bool write_file(const std::wstring& path, const std::string& bytes);
// Size of a file, or nothing if it does not exist.
std::optional<std::uint64_t> file_size(const std::wstring& path);
// Whether path exists (file or folder).
bool exists(const std::wstring& path);

// Waits up to timeout_ms for a heartbeat file to grow twice: its writer is alive.
bool keeps_growing(const std::wstring& path, DWORD timeout_ms = 10000);
// Waits up to timeout_ms for a heartbeat file to stay the same for half a second: its writer is gone.
bool stops_growing(const std::wstring& path, DWORD timeout_ms = 5000);

// The UTF-8 form of a wide text.
std::string utf8(const std::wstring& text);

}  // namespace quill::launcher_e2e
