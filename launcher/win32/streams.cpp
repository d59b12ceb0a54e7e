#include "launcher/win32/streams.hpp"

#include <new>
#include <string>
#include <string_view>

#include "launcher/failure_line.hpp"
#include "launcher/win32/report.hpp"

namespace quill::win32 {
namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Everything GENERIC_WRITE grants on a file except writing at a position of one's own choice.
constexpr DWORD APPEND_ONLY_ACCESS = FILE_GENERIC_WRITE & ~FILE_WRITE_DATA;

// Creates the folder above path and every missing folder above it, one by one from the top;
// only a backslash separates. CreateDirectoryW takes a relative path against the current
// directory, as the file itself is then opened, and a path of any length that the system
// allows. Failures (a drive, a server, a folder that exists) are ignored: opening the file tells.
void create_parent_directories(const wchar_t* path) {
  try {
    const std::wstring_view text = path;
    const std::size_t cut = text.rfind(L'\\');
    if (cut == std::wstring_view::npos || cut == 0) return;
    for (std::size_t at = text.find(L'\\', 1); at != std::wstring_view::npos && at <= cut;
         at = text.find(L'\\', at + 1)) {
      if (text[at - 1] == L'\\') continue;  // the start of "\\server" or a doubled separator
      ::CreateDirectoryW(std::wstring(text.substr(0, at)).c_str(), nullptr);
    }
  } catch (const std::bad_alloc&) {
  }
}

// Empties the file when it has grown past LOG_EMPTY_THRESHOLD.
void empty_if_too_large(HANDLE file) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart <= LOG_EMPTY_THRESHOLD) return;
  if (::SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
}

// Trades a write handle to a disk file for an inheritable one that can only append. Two
// handles with their own file positions (output and error on one file, or the launcher's
// failure lines in the error log) would otherwise overwrite each other's text. Keeps the
// handle if that fails.
void make_append_only(unique_hfile& file) {
  HANDLE append = nullptr;
  if (::DuplicateHandle(::GetCurrentProcess(), file.get(), ::GetCurrentProcess(), &append, APPEND_ONLY_ACCESS, TRUE,
                        0)) {
    file.reset(append);
  }
}

}  // namespace

unique_hfile open_stream_file(const wchar_t* path, DWORD access, DWORD disposition) {
  create_parent_directories(path);
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  unique_hfile file{
      ::CreateFileW(path, access, SHARE_ALL, &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file || disposition != OPEN_ALWAYS) return file;
  // A pipe or a device (a log named "\\\\.\\pipe\\..." or "NUL") has no size and no end to
  // move to, and on a pipe the append-only access bit means "create a pipe instance": such a
  // handle is used as it opened.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return file;

  empty_if_too_large(file.get());
  if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_END)) return unique_hfile{};
  if (access == GENERIC_WRITE) make_append_only(file);
  return file;
}

ChildStreams open_child_streams(const wchar_t* stdout_log, const wchar_t* stderr_log, const wchar_t* error_log) {
  ChildStreams streams;
  streams.input = open_stream_file(NULL_DEVICE, GENERIC_READ, OPEN_EXISTING);
  streams.output = open_stream_file(stdout_log, GENERIC_WRITE, OPEN_ALWAYS);
  const DWORD output_error = streams.output ? ERROR_SUCCESS : ::GetLastError();
  streams.error = open_stream_file(stderr_log, GENERIC_WRITE, OPEN_ALWAYS);

  if (!streams.output) {
    report_failure(error_log, STDOUT_LOG_UNAVAILABLE, output_error);
    streams.output = open_stream_file(NULL_DEVICE, GENERIC_WRITE, OPEN_EXISTING);
  }
  if (!streams.error) streams.error = open_stream_file(NULL_DEVICE, GENERIC_WRITE, OPEN_EXISTING);
  return streams;
}

}  // namespace quill::win32
