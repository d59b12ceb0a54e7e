#include "tray/linux/streams.hpp"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace quill::linux {

FdOutput::FdOutput(int fd) : fd_(fd) {}

void FdOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor that another process made non-blocking: wait until it takes more.
      pollfd ready{fd_, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return;
    } else {
      // A closed reader (EPIPE, with SIGPIPE ignored), a closed descriptor, a full disk:
      // the line is lost and the program goes on.
      return;
    }
  }
}

// Writes go straight to the descriptor, so there is nothing of ours to flush.
void FdOutput::flush() {}

FdInput::FdInput(int fd) : fd_(fd) {}

InputStream::ReadResult FdInput::read(char* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, buffer, capacity);
    if (got > 0) return {ReadStatus::Data, static_cast<std::size_t>(got)};
    if (got == 0) return {ReadStatus::End, 0};
    if (errno == EINTR) continue;
    // A process started without a standard input reads it as ended, not as failing.
    if (errno == EBADF) return {ReadStatus::End, 0};
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return {ReadStatus::Error, 0};
  }
}

}  // namespace quill::linux
