#include "measure_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace quill::measure {
namespace {

// A pipe whose two ends close on exec: [0] reads, [1] writes.
void make_pipe(linux::unique_fd& read_end, linux::unique_fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
  read_end = linux::unique_fd(fds[0]);
  write_end = linux::unique_fd(fds[1]);
}

// The current environment with the changes applied, as NAME=VALUE texts.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!changes.contains(std::string(text.substr(0, text.find('='))))) result.emplace_back(text);
  }
  for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
  return result;
}

// Pointers to the texts, ended by a null pointer, for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// The number in one "Name:   value ..." line of a /proc status file; 0 when absent.
std::size_t status_value(const std::filesystem::path& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

}  // namespace

// CLOCK_MONOTONIC through steady_clock.
double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The folder of /proc/self/exe.
std::string beside_this_exe(const std::string& file_name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / file_name).string();
}

// posix_spawn with the pipes on descriptors 0 and 1, then a process descriptor to wait on.
PipedProcess::PipedProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  linux::unique_fd child_in, child_out;
  make_pipe(child_in, input_);
  make_pipe(output_, child_out);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
  ::posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
  std::vector<std::string> argument_texts = arguments;
  std::vector<std::string> environment_texts = environment_with(environment);
  std::vector<char*> argv = pointers(argument_texts);
  std::vector<char*> envp = pointers(environment_texts);
  int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("posix_spawn " + arguments[0] + ": " + std::strerror(error));
  pidfd_ = linux::unique_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

// Ends the input, gives the program 30 s to exit, then kills it.
PipedProcess::~PipedProcess() {
  close_input();
  if (pid_ > 0 && wait(30000) == std::nullopt) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// write(2) until all is written, across EINTR.
bool PipedProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(input_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Splits what read(2) gives at line feeds.
std::optional<std::string> PipedProcess::read_line() {
  for (;;) {
    std::size_t newline = buffer_.find('\n', consumed_);
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(consumed_, newline - consumed_);
      consumed_ = newline + 1;
      if (consumed_ > (1 << 16)) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
      }
      return line;
    }
    char chunk[4096];
    ssize_t got = ::read(output_.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

// Closes our end of the program's standard input.
void PipedProcess::close_input() { input_.reset(); }

// poll(2) on the process descriptor, then reaps the program.
std::optional<int> PipedProcess::wait(int timeout_ms) {
  if (pid_ <= 0) return std::nullopt;
  pollfd exited{pidfd_.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&exited, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Per-process fields from /proc/PID/status; per-thread ones summed over /proc/PID/task.
std::size_t proc_status_field(pid_t pid, const std::string& field) {
  std::filesystem::path process = "/proc/" + std::to_string(pid);
  if (!field.ends_with("ctxt_switches")) return status_value(process / "status", field);
  std::size_t sum = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
    sum += status_value(task.path() / "status", field);
  }
  return sum;
}

}  // namespace quill::measure
