// The tray program as a Linux child process: fork and exec with three pipes, a private
// session bus for the whole test process, and pidfd for waiting with a time limit.

#include "tests/support/tray_process.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "tests/support/captured_stream.hpp"

extern char** environ;

namespace quill::testing_support {
namespace {

// Full path of a program that sits beside the running test executable.
std::string beside_this_exe(const std::string& file_name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / file_name).string();
}

// A pipe whose two ends do not leak into other children.
std::array<int, 2> make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return ends;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts program with its standard streams on the given descriptors (-1: /dev/null). The
// child dies with the test process, so a crashed test leaves no program behind.
pid_t spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment, int input, int output, int error) {
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(input >= 0 ? input : null, 0);
    ::dup2(output >= 0 ? output : null, 1);
    ::dup2(error >= 0 ? error : null, 2);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(null);
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// The current environment with name set to value, or removed for nothing.
std::vector<std::string> environment_with(const std::string& name, const std::optional<std::string>& value) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (!entry.starts_with(name + "=")) environment.push_back(entry);
  }
  if (value) environment.push_back(name + "=" + *value);
  return environment;
}

// A dbus-daemon of our own and a runtime folder for the guard files, set in this process's
// environment for every tray it starts; both go when the test process ends.
class PrivateSession {
 public:
  PrivateSession() {
    char folder[] = "/tmp/quill-tray-test-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    runtime_ = folder;
    auto [read_end, write_end] = make_pipe();
    daemon_ = spawn("/usr/bin/dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                    environment_with("DBUS_SESSION_BUS_ADDRESS", std::nullopt), -1, write_end, -1);
    ::close(write_end);
    std::string address;
    char c = 0;
    while (::read(read_end, &c, 1) == 1 && c != '\n') address.push_back(c);
    ::close(read_end);
    if (address.empty()) throw std::runtime_error("dbus-daemon gave no address");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }

  ~PrivateSession() {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }

 private:
  std::string runtime_;
  pid_t daemon_ = -1;
};

void ensure_session() {
  static PrivateSession session;
}

using Stream = CapturedStream;

class PosixTrayProcess final : public TrayProcess {
 public:
  PosixTrayProcess(std::optional<std::string> identity, std::vector<std::string> arguments,
                   const std::string& initial_input) {
    auto [in_read, in_write] = make_pipe();
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    // Small enough to fit the pipe, so it is there before the program starts.
    if (!initial_input.empty() && ::write(in_write, initial_input.data(), initial_input.size()) < 0) {
      throw std::runtime_error("cannot write the initial input");
    }
    arguments.insert(arguments.begin(), "quillmere_tray");
    pid_ = spawn(beside_this_exe("quillmere_tray"), arguments,
                 environment_with("QUILLMERE_TRAY_INSTANCE_ID", identity), in_read, out_write, err_write);
    ::close(in_read);
    ::close(out_write);
    ::close(err_write);
    input_ = in_write;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    stop_output_ = ::eventfd(0, EFD_CLOEXEC);
    out_thread_ = std::thread(pump, out_read, stop_output_, &out_);
    err_thread_ = std::thread(pump, err_read, -1, &err_);
  }

  ~PosixTrayProcess() override {
    if (!status_) {
      kill();
      wait(60000);
    }
    close_fd(input_);
    stop_pumps();
    close_fd(pidfd_);
    close_fd(stop_output_);
  }

  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t written = ::write(input_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  void close_input() override { close_fd(input_); }

  void close_output() override {
    const std::uint64_t one = 1;
    if (::write(stop_output_, &one, sizeof one) < 0) return;
    if (out_thread_.joinable()) out_thread_.join();
  }

  std::optional<std::string> read_line(int timeout_ms) override { return out_.read_line(timeout_ms); }

  std::optional<int> wait(int timeout_ms) override {
    if (status_) return status_;
    pollfd exited{pidfd_, POLLIN, 0};
    int ready = 0;
    do {
      ready = ::poll(&exited, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) != pid_) return std::nullopt;
    // A program killed by a signal reads as the shell shows it: 128 + the signal.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // The pipes end with the program: take everything it wrote.
    stop_pumps_at_end();
    return status_;
  }

  std::string output() override { return collected(out_); }
  std::string errors() override { return collected(err_); }

  std::size_t peak_memory() override {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
  }

  void kill() override {
    if (!status_) ::kill(pid_, SIGKILL);
  }

 private:
  // Reads a pipe until it ends or, when stop_fd is given, until that becomes readable.
  static void pump(int fd, int stop_fd, Stream* stream) {
    char buffer[65536];
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, stop_fd >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (stop_fd >= 0 && fds[1].revents != 0) break;
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      stream->append(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    ::close(fd);
    stream->end();
  }

  void stop_pumps_at_end() {
    if (out_thread_.joinable()) out_thread_.join();
    if (err_thread_.joinable()) err_thread_.join();
  }

  void stop_pumps() {
    close_output();
    stop_pumps_at_end();
  }

  static std::string collected(Stream& stream) {
    std::lock_guard lock(stream.mutex);
    return stream.text;
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int input_ = -1;
  int stop_output_ = -1;
  std::optional<int> status_;
  Stream out_;
  Stream err_;
  std::thread out_thread_;
  std::thread err_thread_;
};

}  // namespace

std::unique_ptr<TrayProcess> start_tray(std::optional<std::string> identity, std::vector<std::string> arguments,
                                        std::string initial_input) {
  // A test that writes to a program that has gone must see false, not die.
  ::signal(SIGPIPE, SIG_IGN);
  ensure_session();
  return std::make_unique<PosixTrayProcess>(std::move(identity), std::move(arguments), initial_input);
}

std::string random_identity() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}()};
  std::lock_guard lock(mutex);
  std::string identity;
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 64; ++i) identity.push_back(digits[random() % 16]);
  return identity;
}

}  // namespace quill::testing_support
