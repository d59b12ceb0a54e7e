#pragma once
// The process's standard descriptors as the core's byte streams.

#include "tray/streams.hpp"

namespace quill::linux {

// A file descriptor as an output stream; a write that fails drops the rest of its bytes.
class FdOutput : public OutputStream {
 public:
  explicit FdOutput(int fd);
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  int fd_;
};

// A file descriptor as an input stream; a closed descriptor is the end of input.
class FdInput : public InputStream {
 public:
  explicit FdInput(int fd);
  ReadResult read(char* buffer, std::size_t capacity) override;

 private:
  int fd_;
};

}  // namespace quill::linux
