#include "launcher/linux/report.hpp"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>

#include "common/linux/unique_fd.hpp"
#include "launcher/failure_line.hpp"

namespace quill::linux {

void report_failure(const char* error_log, std::string_view message, int error) {
  if (error_log == nullptr) return;
  const int saved = errno;
  std::string line;
  try {
    line = format_failure_line(message, static_cast<std::uint32_t>(error), FailureLineForm{"errno", "\n"});
  } catch (const std::bad_alloc&) {
  }
  // Appended in one write, so that lines of several writers never mix; no folders are created.
  const unique_fd file(::open(error_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (file && !line.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(file.get(), line.data(), line.size());
  }
  errno = saved;
}

}  // namespace quill::linux
