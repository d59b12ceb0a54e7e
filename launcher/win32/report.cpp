#include "launcher/win32/report.hpp"

#include <new>
#include <string>
#include <string_view>

#include "common/win32/handles.hpp"
#include "launcher/failure_line.hpp"

namespace quill::win32 {

void report_failure(const wchar_t* error_log, std::string_view message, DWORD code) {
  if (error_log == nullptr) return;
  // Append only: no inheritance, no directories, no size limit.
  unique_hfile file{::CreateFileW(error_log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file) return;
  std::string line;
  try {
    line = format_failure_line(message, code, FailureLineForm{"Win32", "\r\n"});
  } catch (const std::bad_alloc&) {
    return;
  }
  if (line.empty()) return;
  DWORD written = 0;
  ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace quill::win32
