#pragma once
// Support for the launcher's end-to-end tests: a temporary folder of the test's own and file
// helpers. Processes are started with the shared test support.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/win32/text.hpp"
#include "tests/support/win32/child_process.hpp"

namespace quill::launcher_e2e {

using testing_support::beside_this_exe;
using testing_support::ChildOptions;
using testing_support::ChildProcess;
using testing_support::command_line;
using testing_support::run_to_end;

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
inline std::string utf8(const std::wstring& text) { return win32::to_utf8_replacing(text); }

}  // namespace quill::launcher_e2e
