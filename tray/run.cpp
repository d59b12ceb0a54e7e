#include "tray/run.hpp"

#include <array>

namespace quill {

int run_event_loop(Platform& platform, std::unique_ptr<InstanceGuard> guard, bool /*smoke_mode*/) {
  // Until the event loop exists: hold the guard until standard input ends.
  std::array<char, 4096> buffer;
  InputStream& input = platform.standard_input();
  while (input.read(buffer.data(), buffer.size()).status != InputStream::ReadStatus::End) {
  }
  guard.reset();
  return 0;
}

}  // namespace quill
