#include "e2e_support.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace quill::launcher_e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps for the milliseconds.
void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Writes all of the bytes to a descriptor; false on any failure.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes text to a file of /proc; only async-signal-safe calls.
bool write_proc(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write_all(fd, text, std::strlen(text));
  ::close(fd);
  return ok;
}

// The steps of the namespace probe, as its exit status names them.
constexpr const char* PROBE_STEPS[] = {"",
                                       "unshare(CLONE_NEWUSER | CLONE_NEWPID)",
                                       "writing /proc/self/setgroups",
                                       "writing /proc/self/uid_map",
                                       "writing /proc/self/gid_map",
                                       "fork in the new PID namespace",
                                       "the first process of the namespace is not process 1",
                                       "taking the user's ids"};

// In a forked child: makes the namespaces as the launcher does and starts their process 1.
// Ends with 0, or with the number of the step that failed (errno written to report).
[[noreturn]] void probe_namespaces(int report, const char* uid_map, const char* gid_map) {
  auto fail = [report](int step) {
    const int error = errno;
    write_all(report, reinterpret_cast<const char*>(&error), sizeof(error));
    ::_exit(step);
  };
  if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) fail(1);
  if (!write_proc("/proc/self/setgroups", "deny")) fail(2);
  if (!write_proc("/proc/self/uid_map", uid_map)) fail(3);
  if (!write_proc("/proc/self/gid_map", gid_map)) fail(4);
  const pid_t first = ::fork();
  if (first < 0) fail(5);
  if (first == 0) ::_exit(::getpid() == 1 ? 0 : 6);
  int raw = 0;
  if (::waitpid(first, &raw, 0) != first || !WIFEXITED(raw)) fail(5);
  errno = 0;
  if (WEXITSTATUS(raw) != 0) fail(WEXITSTATUS(raw));
  ::_exit(0);
}

// In a forked child: takes the user and group alone, with no supplementary group; false when
// the system refuses.
bool become(const RunAs& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

// Runs the namespace probe in a child process, as user when one is given; the reason for a
// refusal, or nothing.
std::optional<std::string> run_namespace_probe(const std::optional<RunAs>& user = std::nullopt) {
  const uid_t uid = user ? user->uid : ::getuid();
  const gid_t gid = user ? user->gid : ::getgid();
  const std::string uid_map = std::to_string(uid) + " " + std::to_string(uid) + " 1";
  const std::string gid_map = std::to_string(gid) + " " + std::to_string(gid) + " 1";
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "pipe2 failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    // Changing ids makes the process undumpable, which gives /proc/self to root; a program run
    // after the change is dumpable again, as the launcher is.
    if (user && (!become(*user) || ::prctl(PR_SET_DUMPABLE, 1) != 0)) ::_exit(7);
    probe_namespaces(ends[1], uid_map.c_str(), gid_map.c_str());
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return "fork failed";
  }
  int error = 0;
  const bool got = ::read(ends[0], &error, sizeof(error)) == sizeof(error);
  ::close(ends[0]);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  if (WIFEXITED(raw) && WEXITSTATUS(raw) == 0) return std::nullopt;
  const int step = WIFEXITED(raw) ? WEXITSTATUS(raw) : 0;
  std::string reason = "this machine refuses an unprivileged user and PID namespace: ";
  reason += step > 0 && step < static_cast<int>(std::size(PROBE_STEPS)) ? PROBE_STEPS[step] : "the probe crashed";
  if (got && error != 0) reason += std::string(" failed with errno ") + std::to_string(error) + " (" + std::strerror(error) + ")";
  return reason;
}

}  // namespace

TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/quill-launcher-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Heartbeat writers that a failed test left behind stop when they see this file.
  write_file(path_ + "/stop", "");
  bool beating = false;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    if (entry.path().extension() == ".pid") beating = true;
  }
  if (beating) pause_ms(300);
  std::filesystem::remove_all(path_, ignored);
}

std::string beside_this_exe(const std::string& file_name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / file_name).string();
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<Args> read_arguments(const std::string& path) {
  const std::optional<std::string> text = read_file(path);
  if (!text) return std::nullopt;
  Args arguments;
  std::size_t start = 0;
  for (std::size_t end; (end = text->find('\0', start)) != std::string::npos; start = end + 1) {
    arguments.push_back(text->substr(start, end - start));
  }
  return arguments;
}

bool write_file(const std::string& path, const std::string& bytes, mode_t mode) {
  const linux::unique_fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!file) return false;
  return write_all(file.get(), bytes.data(), bytes.size()) && ::fchmod(file.get(), mode) == 0;
}

bool copy_file(const std::string& from, const std::string& to, mode_t mode) {
  const std::optional<std::string> bytes = read_file(from);
  return bytes && write_file(to, *bytes, mode);
}

bool make_folder(const std::string& path, mode_t mode) {
  return ::mkdir(path.c_str(), 0700) == 0 && ::chmod(path.c_str(), mode) == 0;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> first_not_growing(const std::vector<std::string>& paths, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::optional<std::uint64_t>> first(paths.size());
  std::vector<int> growths(paths.size(), 0);
  for (;;) {
    std::optional<std::string> lagging;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::optional<std::uint64_t> now = file_size(paths[i]);
      if (now && first[i] && *now > *first[i]) ++growths[i];
      if (now && (!first[i] || *now > *first[i])) first[i] = now;
      if (growths[i] < 2 && !lagging) lagging = paths[i];
    }
    if (!lagging || Clock::now() >= deadline) return lagging;
    pause_ms(50);
  }
}

std::optional<std::string> first_still_growing(const std::vector<std::string>& paths, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::vector<std::optional<std::uint64_t>> before;
    for (const std::string& path : paths) before.push_back(file_size(path));
    pause_ms(500);
    std::optional<std::string> growing;
    for (std::size_t i = 0; i < paths.size() && !growing; ++i) {
      if (file_size(paths[i]) != before[i]) growing = paths[i];
    }
    if (!growing || Clock::now() >= deadline) return growing;
  }
}

bool keeps_growing(const std::string& path, int timeout_ms) { return !first_not_growing({path}, timeout_ms); }

bool stops_growing(const std::string& path, int timeout_ms) { return !first_still_growing({path}, timeout_ms); }

bool is_still(const std::string& path) { return !first_still_growing({path}, 0); }

std::vector<std::string> environment_without(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    bool dropped = false;
    for (const std::string& n : names) dropped = dropped || name == n;
    if (!dropped) kept.emplace_back(text);
  }
  return kept;
}

RunAs unprivileged_user() {
  if (running_as_root()) return {65534, 65534};
  return {::getuid(), ::getgid()};
}

std::optional<std::string> namespaces_refused_to(const RunAs& user) { return run_namespace_probe(user); }

const std::optional<std::string>& namespaces_refused() {
  static const std::optional<std::string> reason = run_namespace_probe();
  return reason;
}

std::string link_target(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool running_as_root() { return ::geteuid() == 0; }

Process::Process(const ProcessOptions& options) {
  std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
  for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment =
      options.environment ? *options.environment : environment_without({});
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const linux::unique_fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  linux::unique_fd input;
  if (options.input) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    input = linux::unique_fd(ends[0]);
    const linux::unique_fd writer(ends[1]);
    if (!write_all(writer.get(), options.input->data(), options.input->size())) return;
  }
  const char* cwd = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
  const bool closed = options.standard_descriptors_closed;
  const std::optional<RunAs> user = options.user;
  const std::optional<rlim_t> process_limit = options.process_limit;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec. The process dies with the test (the
    // parent-death signal is set after the ids change, which would clear it).
    if (user && !become(*user)) ::_exit(125);
    if (process_limit) {
      const rlimit limit{*process_limit, *process_limit};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(125);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &plain, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    if (closed) {
      ::close(0);
      ::close(1);
      ::close(2);
    } else {
      ::dup2(input ? input.get() : null.get(), 0);
      ::dup2(null.get(), 1);
      ::dup2(null.get(), 2);
    }
    ::execve(options.program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) return;
  pid_ = pid;
  pidfd_ = linux::unique_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

Process::~Process() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Process::wait(int timeout_ms) {
  if (status_ || pid_ <= 0) return status_;
  if (pidfd_) {
    pollfd ended{pidfd_.get(), POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&ended, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return std::nullopt;
  }
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return std::nullopt;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  return status_;
}

void Process::signal(int number) {
  if (pid_ > 0 && !status_) ::kill(pid_, number);
}

std::optional<int> run_to_end(const ProcessOptions& options) {
  Process process(options);
  if (!process.started()) return std::nullopt;
  return process.wait();
}

}  // namespace quill::launcher_e2e
