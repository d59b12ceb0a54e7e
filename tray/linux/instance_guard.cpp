#include "tray/linux/instance_guard.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/linux/error_text.hpp"
#include "common/linux/unique_fd.hpp"

namespace quill::linux {
namespace {

constexpr std::string_view SESSION_NAMESPACE = "Local\\";

// The locked file, held for the life of the process.
class FileGuard : public InstanceGuard {
 public:
  explicit FileGuard(unique_fd file) : file_(std::move(file)) {}

 private:
  unique_fd file_;
};

// The guard failure for an errno value, with the system's text for it.
GuardFailed failed(int error) { return GuardFailed{static_cast<std::uint32_t>(error), error_text(error)}; }

// Letters, digits, '.', '_' and '-': nothing a path or a shell would read specially.
bool plain_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

// Makes /tmp/quillmere-<uid> if need be and checks that it is the user's own private folder.
GuardFolder private_temporary_folder() {
  std::string path = "/tmp/quillmere-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {path, errno};
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {path, errno};
  // Someone else's folder, a link or a folder others can write to would let them hold or
  // break our guard.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return {path, EACCES};
  return {path, 0};
}

}  // namespace

GuardFolder guard_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return {runtime, 0};
  return private_temporary_folder();
}

std::optional<std::string> guard_file_name(std::string_view name) {
  if (name.starts_with(SESSION_NAMESPACE)) name.remove_prefix(SESSION_NAMESPACE.size());
  if (name.empty() || name.front() == '.' || name.size() > 200) return std::nullopt;
  for (char c : name) {
    if (!plain_name_character(c)) return std::nullopt;
  }
  return std::string(name) + ".lock";
}

GuardOutcome acquire_file_guard(std::string_view name) {
  std::optional<std::string> file_name = guard_file_name(name);
  if (!file_name) return failed(EINVAL);
  GuardFolder folder = guard_folder();
  if (folder.error != 0) return failed(folder.error);

  std::string path = folder.path + "/" + *file_name;
  unique_fd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return failed(errno);
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) return GuardTaken{std::make_unique<FileGuard>(std::move(file))};
    if (errno == EWOULDBLOCK) return GuardDuplicate{};
    if (errno != EINTR) return failed(errno);
  }
}

}  // namespace quill::linux
