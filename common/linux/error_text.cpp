#include "common/linux/error_text.hpp"

#include <string.h>

namespace quill::linux {

std::string error_text(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  return std::string(::strerror_r(error, buffer, sizeof(buffer)));
}

}  // namespace quill::linux
