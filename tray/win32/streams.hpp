#pragma once
// The process's standard handles as the core's byte streams.

#include <windows.h>

#include "tray/streams.hpp"

namespace quill::win32 {

// A standard handle as an output stream; writes to a missing handle count as done.
class HandleOutput : public OutputStream {
 public:
  explicit HandleOutput(DWORD which);
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  HANDLE handle_;
};

// Standard input as a byte stream; a missing handle or a broken pipe is the end of input.
class HandleInput : public InputStream {
 public:
  HandleInput();
  // Reads this handle instead; the caller keeps it open for the stream's life.
  explicit HandleInput(HANDLE handle) : handle_(handle) {}
  ReadResult read(char* buffer, std::size_t capacity) override;

 private:
  HANDLE handle_;
};

}  // namespace quill::win32
