#include "launcher/linux/streams.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "launcher/failure_line.hpp"
#include "launcher/linux/report.hpp"

namespace quill::linux {
namespace {

// Creates the folder above path and every missing folder above it, one by one from the top.
// Failures (a folder that exists, one we may not write) are left for the open to tell.
void create_parent_directories(const char* path) {
  const std::string text = path;
  const std::size_t cut = text.rfind('/');
  if (cut == std::string::npos || cut == 0) return;
  for (std::size_t at = text.find('/', 1); at != std::string::npos && at <= cut; at = text.find('/', at + 1)) {
    if (text[at - 1] == '/') continue;  // a doubled separator
    ::mkdir(text.substr(0, at).c_str(), 0777);
  }
}

// The null device, opened close-on-exec with the given access.
unique_fd open_null_device(int access) { return unique_fd(::open(NULL_DEVICE, access | O_CLOEXEC)); }

}  // namespace

unique_fd open_log_file(const char* path) {
  create_parent_directories(path);
  unique_fd file(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file) return file;
  struct stat status {};
  if (::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > LOG_EMPTY_THRESHOLD) {
    // If this fails the log keeps growing, which loses nothing.
    [[maybe_unused]] const int emptied = ::ftruncate(file.get(), 0);
  }
  return file;
}

ChildStreams open_child_streams(const char* stdout_log, const char* stderr_log, const char* error_log) {
  ChildStreams streams;
  streams.input = open_null_device(O_RDONLY);
  streams.output = open_log_file(stdout_log);
  const int output_error = streams.output ? 0 : errno;
  // The error log first, so that the report lands after it was emptied and in its new folder.
  streams.error = open_log_file(stderr_log);
  if (!streams.output) {
    report_failure(error_log, STDOUT_LOG_UNAVAILABLE, output_error);
    streams.output = open_null_device(O_WRONLY);
  }
  if (!streams.error) streams.error = open_null_device(O_WRONLY);
  return streams;
}

void keep_standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself; it stays open for the launcher's whole life.
    const int opened = ::open(NULL_DEVICE, O_RDWR);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

}  // namespace quill::linux
