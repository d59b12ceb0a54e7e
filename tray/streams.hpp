#pragma once
// Byte streams the core reads and writes; the platform supplies the real ones.

#include <cstddef>
#include <string_view>

namespace quill {

// A stream of bytes coming in, such as standard input.
class InputStream {
 public:
  enum class ReadStatus { Data, End, Error };
  struct ReadResult {
    ReadStatus status;
    std::size_t bytes;  // bytes stored, only for Data
  };

  virtual ~InputStream() = default;

  // Reads at least one byte into buffer, or reports end of input or an error.
  virtual ReadResult read(char* buffer, std::size_t capacity) = 0;
};

// A stream of bytes going out, such as standard output or standard error.
// A failed write is the stream's own business: callers go on either way.
class OutputStream {
 public:
  virtual ~OutputStream() = default;

  // Hands bytes on; failures are swallowed.
  virtual void write(std::string_view bytes) = 0;

  // Passes buffered bytes to the operating system; failures are swallowed.
  virtual void flush() = 0;
};

}  // namespace quill
