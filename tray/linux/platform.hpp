#pragma once
// The Linux platform of the tray program: a StatusNotifierItem with a D-Bus menu.

#include <memory>

#include "tray/platform.hpp"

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

// Builds the Linux platform: guard, threads, streams, event loop, icon and menu.
std::unique_ptr<Platform> create_platform();

}  // namespace quill::linux
