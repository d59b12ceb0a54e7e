#include "launcher/linux/process_tree.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/linux/unique_fd.hpp"

namespace quill::linux {
namespace {

// The parent of a process from its /proc/<pid>/stat line, or nothing if it is gone. The
// parent is the second field after the name, which ends at the line's last ')'.
std::optional<pid_t> parent_of(const char* pid) {
  const unique_fd file(::open(("/proc/" + std::string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  char buffer[512];
  const ssize_t got = ::read(file.get(), buffer, sizeof(buffer) - 1);
  if (got <= 0) return std::nullopt;
  const std::string line(buffer, static_cast<std::size_t>(got));
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 4 >= line.size()) return std::nullopt;
  return static_cast<pid_t>(std::strtol(line.c_str() + name_end + 4, nullptr, 10));  // ") S <ppid>"
}

}  // namespace

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  // The kernel's own list of a thread's children, where it keeps one; the launcher has one
  // thread, which its children and the orphans it receives all name as their parent.
  const std::string list = "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  if (const unique_fd file{::open(list.c_str(), O_RDONLY | O_CLOEXEC)}) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(file.get(), buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<std::size_t>(got));
    if (got == 0) {
      const char* at = text.c_str();
      char* end = nullptr;
      for (long pid = std::strtol(at, &end, 10); end != at; pid = std::strtol(at, &end, 10)) {
        children.push_back(static_cast<pid_t>(pid));
        at = end;
      }
      return children;
    }
  }
  // Otherwise the parent of every process.
  const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return children;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (parent_of(entry->d_name) == parent) children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
  }
  return children;
}

void end_process_tree(pid_t group) {
  if (group > 0) ::kill(-group, SIGKILL);
  const pid_t self = ::getpid();
  for (;;) {
    const std::vector<pid_t> children = children_of(self);
    for (pid_t child : children) ::kill(child, SIGKILL);
    // A killed child's own children are handed to this process before its end is reported,
    // so the next round finds them.
    const pid_t reaped = ::waitpid(-1, nullptr, children.empty() ? WNOHANG : 0);
    if (reaped < 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: no child is left
    }
    if (reaped == 0) {
      // A child that the listing did not show yet: look again shortly.
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

}  // namespace quill::linux
