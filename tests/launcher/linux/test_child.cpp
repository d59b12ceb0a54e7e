// A program that the launcher tests start through the launcher. It runs the commands on its
// command line in order:
//   --argv FILE        its arguments, argument 0 included, each followed by a zero byte
//   --cwd FILE         its working directory
//   --env NAME FILE    "set:" and the value of NAME, or "unset"
//   --self FILE        the path of its own executable (/proc/self/exe)
//   --ids FILE         "pid ppid pgid sid uid gid", as it sees them
//   --userns FILE      the user namespace it runs in (what /proc/self/ns/user names)
//   --fds FILE         its open descriptors in increasing order, separated by blanks
//   --signals FILE     "blocked:" and the blocked signals, then "ignored:" and the ignored ones
//   --stdin FILE       everything it reads from standard input; into FILE.type the kind of
//                      that input ("char", "fifo", "file", "socket", "folder", "other" or
//                      "none") and into FILE.path what /proc/self/fd/0 names
//   --out TEXT         TEXT on standard output; --err TEXT the same on standard error
//   --grandchild FILE  starts a copy of itself with --heartbeat FILE and does not wait for it;
//   --setsid-grandchild FILE  the same in a session of its own (out of this process group)
//   --wait-grow FILE   waits (up to 10 s) until FILE has content
//   --heartbeat FILE   appends one byte to FILE every 100 ms until a file "stop" appears
//                      beside FILE (or 60 s pass); writes its process id to FILE.pid first
//   --ignore-term      ignores SIGTERM from here on
//   --on-signal FILE   from here on, SIGTERM, SIGINT or SIGHUP writes its number to FILE and
//                      exits with 0
//   --signal N         raises signal N with its default action (no core file)
//   --exit CODE        exits at once with CODE
// Any other argument is skipped. Without --exit it exits with 0.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

// The file that --on-signal writes to; set before the handlers are.
char signal_file[4096];

// Writes all of the bytes to a descriptor.
void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote <= 0) return;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// Replaces FILE with the bytes.
void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, bytes.data(), bytes.size());
  ::close(fd);
}

// Writes the signal's number to the --on-signal file and exits; async-signal-safe.
void record_signal(int number) {
  const int fd = ::open(signal_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  char digits[4];
  int length = 0;
  if (number >= 10) digits[length++] = static_cast<char>('0' + number / 10);
  digits[length++] = static_cast<char>('0' + number % 10);
  if (fd >= 0) {
    write_all(fd, digits, static_cast<std::size_t>(length));
    ::close(fd);
  }
  ::_exit(0);
}

// The kind of file a descriptor is.
std::string file_type_name(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "none";
  if (S_ISCHR(info.st_mode)) return "char";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISSOCK(info.st_mode)) return "socket";
  if (S_ISDIR(info.st_mode)) return "folder";
  return "other";
}

// What a link of /proc names, or "" when it cannot be read.
std::string link_target(const std::string& path) {
  char target[4096];
  const ssize_t length = ::readlink(path.c_str(), target, sizeof(target));
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// The open descriptors, but for the one that lists them.
std::string open_descriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return "?";
  const int own = ::dirfd(folder);
  std::string listed;
  bool seen[1024] = {};
  while (const dirent* entry = ::readdir(folder)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == own) continue;
    if (fd >= 0 && fd < 1024) seen[fd] = true;
    else listed += "big ";
  }
  ::closedir(folder);
  std::string ordered;
  for (int fd = 0; fd < 1024; ++fd) {
    if (seen[fd]) ordered += (ordered.empty() ? "" : " ") + std::to_string(fd);
  }
  return ordered + (listed.empty() ? "" : " " + listed);
}

// The blocked and the ignored signals.
std::string signal_state() {
  sigset_t blocked;
  ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
  std::string blocked_list = "blocked:";
  std::string ignored_list = "ignored:";
  for (int number = 1; number < NSIG; ++number) {
    if (::sigismember(&blocked, number) == 1) blocked_list += " " + std::to_string(number);
    struct sigaction action {};
    if (::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      ignored_list += " " + std::to_string(number);
    }
  }
  return blocked_list + "\n" + ignored_list + "\n";
}

// The size of a file, or 0 when it cannot be read.
off_t size_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// Appends a byte every 100 ms until told to stop.
void heartbeat(const std::string& path) {
  write_file(path + ".pid", std::to_string(::getpid()));
  const std::string stop = path.substr(0, path.find_last_of('/') + 1) + "stop";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  for (int beat = 0; beat < 600 && ::access(stop.c_str(), F_OK) != 0; ++beat) {
    write_all(fd, ".", 1);
    ::usleep(100'000);
  }
  if (fd >= 0) ::close(fd);
}

// Starts a copy of this program that beats into path, in a new session if asked.
void start_grandchild(const std::string& path, bool new_session) {
  const pid_t pid = ::fork();
  if (pid != 0) return;  // not waited for: the grandchild is meant to outlive this program
  if (new_session) ::setsid();
  const char* argv[] = {"launcher_test_child", "--heartbeat", path.c_str(), nullptr};
  ::execv("/proc/self/exe", const_cast<char* const*>(argv));
  ::_exit(127);
}

// Sets one signal's disposition.
void set_action(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view command = argv[i];
    const bool has_value = i + 1 < argc;
    if (command == "--argv" && has_value) {
      std::string joined;
      for (int a = 0; a < argc; ++a) joined.append(argv[a], std::strlen(argv[a]) + 1);
      write_file(argv[++i], joined);
    } else if (command == "--cwd" && has_value) {
      char cwd[4096];
      write_file(argv[++i], ::getcwd(cwd, sizeof(cwd)) ? cwd : "<getcwd failed>");
    } else if (command == "--env" && i + 2 < argc) {
      const char* value = ::getenv(argv[++i]);
      write_file(argv[++i], value ? std::string("set:") + value : "unset");
    } else if (command == "--self" && has_value) {
      write_file(argv[++i], link_target("/proc/self/exe"));
    } else if (command == "--ids" && has_value) {
      write_file(argv[++i], std::to_string(::getpid()) + " " + std::to_string(::getppid()) + " " +
                                std::to_string(::getpgrp()) + " " + std::to_string(::getsid(0)) + " " +
                                std::to_string(::getuid()) + " " + std::to_string(::getgid()));
    } else if (command == "--userns" && has_value) {
      write_file(argv[++i], link_target("/proc/self/ns/user"));
    } else if (command == "--fds" && has_value) {
      write_file(argv[++i], open_descriptors());
    } else if (command == "--signals" && has_value) {
      write_file(argv[++i], signal_state());
    } else if (command == "--stdin" && has_value) {
      const std::string file = argv[++i];
      write_file(file + ".type", file_type_name(0));
      write_file(file + ".path", link_target("/proc/self/fd/0"));
      std::string input;
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(0, buffer, sizeof(buffer))) > 0) input.append(buffer, static_cast<std::size_t>(got));
      write_file(file, input);
    } else if (command == "--out" && has_value) {
      ++i;
      write_all(1, argv[i], std::strlen(argv[i]));
    } else if (command == "--err" && has_value) {
      ++i;
      write_all(2, argv[i], std::strlen(argv[i]));
    } else if ((command == "--grandchild" || command == "--setsid-grandchild") && has_value) {
      start_grandchild(argv[++i], command == "--setsid-grandchild");
    } else if (command == "--wait-grow" && has_value) {
      const std::string file = argv[++i];
      for (int tries = 0; tries < 1000 && size_of(file) == 0; ++tries) ::usleep(10'000);
    } else if (command == "--heartbeat" && has_value) {
      heartbeat(argv[++i]);
    } else if (command == "--ignore-term") {
      set_action(SIGTERM, SIG_IGN);
    } else if (command == "--on-signal" && has_value) {
      const std::string_view file = argv[++i];
      if (file.size() < sizeof(signal_file)) file.copy(signal_file, file.size());
      for (int number : {SIGTERM, SIGINT, SIGHUP}) set_action(number, record_signal);
    } else if (command == "--signal" && has_value) {
      const int number = std::atoi(argv[++i]);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      set_action(number, SIG_DFL);
      sigset_t only;
      ::sigemptyset(&only);
      ::sigaddset(&only, number);
      ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
      ::raise(number);
      return 125;  // the signal did not end this program
    } else if (command == "--exit" && has_value) {
      ::_exit(std::atoi(argv[++i]));
    }
  }
  return 0;
}
