#pragma once
// The launcher's owning wrappers: a kernel handle, and the argument vector from the shell.

#include <windows.h>

#include <utility>

namespace quill::win32 {

// Owns a kernel handle; both NULL and INVALID_HANDLE_VALUE mean "none".
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  // The handle, still owned.
  HANDLE get() const { return handle_; }
  // Whether a handle is held.
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  explicit operator bool() const { return valid(); }
  // Gives up ownership without closing.
  HANDLE release() { return std::exchange(handle_, nullptr); }
  // Closes the held handle, then holds handle; the thread's last error is kept.
  void reset(HANDLE handle = nullptr) {
    HANDLE old = std::exchange(handle_, handle);
    if (old == nullptr || old == INVALID_HANDLE_VALUE) return;
    const DWORD error = ::GetLastError();
    ::CloseHandle(old);
    ::SetLastError(error);
  }

 private:
  HANDLE handle_ = nullptr;
};

// Owns the argument vector of CommandLineToArgvW, freed with LocalFree.
struct LocalArgv {
  LPWSTR* values = nullptr;
  int count = 0;
  LocalArgv() = default;
  LocalArgv(const LocalArgv&) = delete;
  LocalArgv& operator=(const LocalArgv&) = delete;
  ~LocalArgv() {
    if (values != nullptr) ::LocalFree(values);
  }
};

}  // namespace quill::win32
