#pragma once
// The system's text for an errno value.

#include <string>

namespace quill::linux {

// The message for error, as strerror gives it ("No such file or directory").
std::string error_text(int error);

}  // namespace quill::linux
