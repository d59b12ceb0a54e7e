#include "tray/win32/streams.hpp"

#include <algorithm>
#include <limits>

namespace quill::win32 {
namespace {

bool usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

HandleOutput::HandleOutput(DWORD which) : handle_(::GetStdHandle(which)) {}

void HandleOutput::write(std::string_view bytes) {
  if (!usable(handle_)) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
    if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// Writes go straight to the handle, so there is nothing of ours to flush.
void HandleOutput::flush() {}

HandleInput::HandleInput() : handle_(::GetStdHandle(STD_INPUT_HANDLE)) {}

InputStream::ReadResult HandleInput::read(char* buffer, std::size_t capacity) {
  if (!usable(handle_)) return {ReadStatus::End, 0};
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, std::numeric_limits<DWORD>::max()));
  if (!::ReadFile(handle_, buffer, want, &got, nullptr)) {
    DWORD error = ::GetLastError();
    // A message-mode pipe hands a long message over in parts: each part but the last comes
    // with "more data", and its bytes are as good as any.
    if (error == ERROR_MORE_DATA && got > 0) return {ReadStatus::Data, got};
    if (error == ERROR_BROKEN_PIPE || error == ERROR_INVALID_HANDLE) return {ReadStatus::End, 0};
    return {ReadStatus::Error, 0};
  }
  if (got == 0) return {ReadStatus::End, 0};
  return {ReadStatus::Data, got};
}

}  // namespace quill::win32
