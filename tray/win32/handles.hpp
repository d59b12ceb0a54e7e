#pragma once
// Owning wrappers for Win32 handles: one template, one closer per kind of handle.

#include <windows.h>

#include <utility>

namespace quill::win32 {

// Owns a handle of type T and releases it with Close; Invalid marks "no handle".
template <class T, auto Close, T Invalid = T{}>
class unique_any {
 public:
  unique_any() = default;
  explicit unique_any(T value) : value_(value) {}
  unique_any(unique_any&& other) noexcept : value_(other.release()) {}
  unique_any& operator=(unique_any&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_any(const unique_any&) = delete;
  unique_any& operator=(const unique_any&) = delete;
  ~unique_any() { reset(); }

  // The handle, still owned.
  T get() const { return value_; }
  // Whether a handle is held.
  explicit operator bool() const { return value_ != Invalid; }
  // Gives up ownership without closing.
  T release() { return std::exchange(value_, Invalid); }
  // Closes the held handle, then holds value.
  void reset(T value = Invalid) {
    T old = std::exchange(value_, value);
    if (old != Invalid) Close(old);
  }

 private:
  T value_ = Invalid;
};

inline void close_handle(HANDLE h) { ::CloseHandle(h); }
inline void destroy_icon(HICON h) { ::DestroyIcon(h); }
inline void delete_bitmap(HBITMAP h) { ::DeleteObject(h); }
inline void destroy_menu(HMENU h) { ::DestroyMenu(h); }
inline void destroy_window(HWND h) { ::DestroyWindow(h); }

// Kernel objects whose "none" is NULL (mutexes, threads, processes, jobs).
using unique_handle = unique_any<HANDLE, close_handle>;
using unique_hicon = unique_any<HICON, destroy_icon>;
using unique_hbitmap = unique_any<HBITMAP, delete_bitmap>;
using unique_hmenu = unique_any<HMENU, destroy_menu>;
using unique_hwnd = unique_any<HWND, destroy_window>;

}  // namespace quill::win32
