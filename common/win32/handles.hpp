#pragma once
// Owners of Win32 handles and memory, one template for every kind: kernel handles whose
// "none" is NULL, file handles whose "none" is INVALID_HANDLE_VALUE, GDI and USER objects,
// and LocalFree memory. Releasing keeps the thread's last error, so that an owner going out
// of scope never hides the error of the call that failed before it.

#include <windows.h>

#include <utility>

namespace quill::win32 {

// Owns one value described by Traits: its type, its "none", which values hold something and
// how to release one.
template <class Traits>
class unique_owner {
 public:
  using pointer = typename Traits::type;

  unique_owner() = default;
  explicit unique_owner(pointer value) : value_(value) {}
  unique_owner(unique_owner&& other) noexcept : value_(other.release()) {}
  unique_owner& operator=(unique_owner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_owner(const unique_owner&) = delete;
  unique_owner& operator=(const unique_owner&) = delete;
  ~unique_owner() { reset(); }

  // The value, still owned.
  pointer get() const { return value_; }
  // Whether something is held.
  explicit operator bool() const { return Traits::holds(value_); }
  // Gives up ownership without releasing.
  pointer release() { return std::exchange(value_, Traits::none()); }
  // Releases what is held, then holds value; the thread's last error is kept.
  void reset(pointer value = Traits::none()) {
    pointer old = std::exchange(value_, value);
    if (!Traits::holds(old)) return;
    const DWORD error = ::GetLastError();
    Traits::close(old);
    ::SetLastError(error);
  }
  // Releases what is held and gives the address to store a new value in (an out parameter).
  pointer* put() {
    reset();
    return &value_;
  }

 private:
  pointer value_ = Traits::none();
};

// A value whose only "none" is null, released with Close.
template <class T, auto Close>
struct null_is_none {
  using type = T;
  static T none() { return nullptr; }
  static bool holds(T value) { return value != nullptr; }
  static void close(T value) { Close(value); }
};

// A kernel handle: NULL and INVALID_HANDLE_VALUE both mean "no handle". An empty owner holds
// the one that the handle's creating function returns on failure.
template <bool EmptyIsInvalidHandleValue>
struct kernel_handle {
  using type = HANDLE;
  static HANDLE none() { return EmptyIsInvalidHandleValue ? INVALID_HANDLE_VALUE : nullptr; }
  static bool holds(HANDLE value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void close(HANDLE value) { ::CloseHandle(value); }
};

// A search handle of FindFirstFileW, which is INVALID_HANDLE_VALUE on failure.
struct find_handle {
  using type = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool holds(HANDLE value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
  static void close(HANDLE value) { ::FindClose(value); }
};

// Owns a T that is released with Close and whose "none" is null.
template <class T, auto Close>
using unique_any = unique_owner<null_is_none<T, Close>>;

inline void destroy_icon(HICON h) { ::DestroyIcon(h); }
inline void delete_bitmap(HBITMAP h) { ::DeleteObject(h); }
inline void destroy_menu(HMENU h) { ::DestroyMenu(h); }
inline void destroy_window(HWND h) { ::DestroyWindow(h); }
inline void local_free(void* memory) { ::LocalFree(memory); }
inline void delete_attribute_list(LPPROC_THREAD_ATTRIBUTE_LIST list) { ::DeleteProcThreadAttributeList(list); }

// Kernel objects that functions return as NULL on failure (mutexes, threads, processes,
// jobs, pipes).
using unique_handle = unique_owner<kernel_handle<false>>;
// Files and devices, which CreateFileW returns as INVALID_HANDLE_VALUE on failure.
using unique_hfile = unique_owner<kernel_handle<true>>;
using unique_hfind = unique_owner<find_handle>;
using unique_hicon = unique_any<HICON, destroy_icon>;
using unique_hbitmap = unique_any<HBITMAP, delete_bitmap>;
using unique_hmenu = unique_any<HMENU, destroy_menu>;
using unique_hwnd = unique_any<HWND, destroy_window>;
// Memory the system allocated for us with LocalAlloc: the argument vector of
// CommandLineToArgvW, the buffer of FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER.
template <class T>
using unique_local_ptr = unique_any<T*, local_free>;
// An attribute list that InitializeProcThreadAttributeList filled in (its memory is the
// caller's; this only deletes what the system keeps in it).
using unique_attribute_list = unique_any<LPPROC_THREAD_ATTRIBUTE_LIST, delete_attribute_list>;

}  // namespace quill::win32
