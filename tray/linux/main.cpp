// Entry of quillmere_tray on Linux: wires the descriptor streams and the D-Bus platform to
// the portable core.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tray/diagnostics.hpp"
#include "tray/linux/platform.hpp"
#include "tray/linux/streams.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/startup.hpp"

namespace {

// The identity variable as it stands; nothing when it is missing.
std::optional<std::string> read_identity() {
  const char* value = std::getenv(std::string(quill::IDENTITY_VARIABLE).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  // A controller that closes its end of our standard output must not end us.
  ::signal(SIGPIPE, SIG_IGN);
  // Never destroyed: the reader thread may still write while the process exits.
  static auto* standard_output = new quill::linux::FdOutput(STDOUT_FILENO);
  static auto* standard_error = new quill::linux::FdOutput(STDERR_FILENO);
  quill::set_event_output(standard_output);
  quill::set_diagnostic_output(standard_error);
  // Fatal platform failures end the process at once, without clean-up.
  quill::set_fatal_terminator([] { ::_exit(3); });

  std::optional<std::string> identity = read_identity();
  std::vector<std::string> arguments(argv, argv + argc);
  auto platform = quill::linux::create_platform();
  int status = quill::run_tray_program(*platform, identity, arguments);
  // A failed start or a failed loop ends the process at once: after a failed loop the
  // controller object and the guard are left for the kernel to release, not destroyed.
  if (status != 0) ::_exit(status);
  return status;
}
