// What an uncaught exception does in both programs: one line on standard error, then an
// abnormal end. It stands in for the C++ library's own handler of the same name, whose
// name demangler and formatted printing would add about 60 KB to each program for a
// message that only names the exception's type.

#include <windows.h>

#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

// Writes a fixed line to standard error (when there is one) and aborts.
void __verbose_terminate_handler() {
  static const char LINE[] = "terminate called: an exception was not caught\r\n";
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(error, LINE, sizeof LINE - 1, &written, nullptr);
  }
  std::abort();
}

}  // namespace __gnu_cxx
