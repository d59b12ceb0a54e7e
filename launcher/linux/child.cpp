#include "launcher/linux/child.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "launcher/failure_line.hpp"
#include "launcher/linux/pid_namespace.hpp"
#include "launcher/linux/process_tree.hpp"
#include "launcher/linux/report.hpp"
#include "launcher/linux/signals.hpp"

namespace quill::linux {
namespace {

// The launcher's current folder, or nothing with errno set.
std::optional<std::string> current_folder() {
  std::string folder(256, '\0');
  for (;;) {
    if (::getcwd(folder.data(), folder.size()) != nullptr) {
      folder.resize(folder.find('\0'));
      return folder;
    }
    if (errno != ERANGE) return std::nullopt;
    folder.resize(folder.size() * 2);
  }
}

// Marks every descriptor from 3 up close-on-exec, so that the program gets only 0, 1 and 2
// (whatever this process inherited or opened), while the start report stays open until exec.
void close_other_descriptors_on_exec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: mark each open descriptor.
  const std::unique_ptr<DIR, int (*)(DIR*)> open_fds(::opendir("/proc/self/fd"), ::closedir);
  if (!open_fds) return;
  const int listing = ::dirfd(open_fds.get());
  while (const dirent* entry = ::readdir(open_fds.get())) {
    const int fd = std::atoi(entry->d_name);
    if (fd >= 3 && fd != listing) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

// The subreaper's way: the child in a process group of its own that the kernel kills when
// the launcher dies, and every orphan below it handed to the launcher, which kills what is
// left once the child has ended. A grandchild outlives a launcher killed with SIGKILL.
int run_as_subreaper(const ChildLaunch& launch, ChildStreams& streams, const char* error_log) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    report_failure(error_log, CANNOT_ASSIGN_CHILD, errno);
    return 1;
  }
  StartReport report;
  if (!report.open()) {
    report_failure(error_log, CANNOT_CREATE_CHILD, errno);
    return 1;
  }
  const pid_t launcher = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    report_failure(error_log, CANNOT_CREATE_CHILD, errno);
    return 1;
  }
  if (child == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launcher) ::_exit(1);  // the launcher died before the line above
    run_program(launch, streams, report);
  }
  // Both sides set the group, so that it exists whichever runs first.
  ::setpgid(child, child);
  report.close_writer();
  if (const std::optional<StartFailure> failure = report.receive()) {
    end_process_tree(child);
    report_failure(error_log, CANNOT_CREATE_CHILD, failure->error);
    return 1;
  }
  const std::optional<Ended> ended = supervise(child);
  const int wait_error = errno;
  end_process_tree(child);
  if (!ended) {
    report_failure(error_log, CANNOT_WAIT_FOR_CHILD, wait_error);
    return 1;
  }
  return launcher_status(*ended);
}

}  // namespace

std::optional<ChildLaunch> prepare_child_launch(int argc, char** argv, int program, const char* working_directory) {
  ChildLaunch launch;
  launch.program = argv[program];
  if (!launch.program.starts_with('/')) {
    const std::optional<std::string> folder = current_folder();
    if (!folder) return std::nullopt;
    launch.program = *folder + "/" + launch.program;
  }
  launch.arguments.assign(argv + program, argv + argc);
  launch.arguments.push_back(nullptr);
  launch.working_directory = working_directory;
  return launch;
}

bool StartReport::open() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  reader_ = unique_fd(ends[0]);
  writer_ = unique_fd(ends[1]);
  return true;
}

void StartReport::send(int kind, int error) const {
  const StartFailure failure{kind, error};
  // Far below the pipe's atomic size: one write, whole or nothing.
  [[maybe_unused]] const ssize_t written = ::write(writer_.get(), &failure, sizeof(failure));
}

std::optional<StartFailure> StartReport::receive() const {
  StartFailure failure;
  for (;;) {
    const ssize_t got = ::read(reader_.get(), &failure, sizeof(failure));
    if (got == static_cast<ssize_t>(sizeof(failure))) return failure;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;  // the end of the pipe: the program runs
  }
}

void run_program(const ChildLaunch& launch, const ChildStreams& streams, const StartReport& report) {
  restore_signals_for_child();
  // The streams are never 0, 1 or 2 themselves (those stay open in the launcher), so each
  // dup2 makes a copy without close-on-exec.
  if (::dup2(streams.input.get(), 0) < 0 || ::dup2(streams.output.get(), 1) < 0 ||
      ::dup2(streams.error.get(), 2) < 0) {
    report.send(StartFailure::not_started, errno);
    ::_exit(127);
  }
  close_other_descriptors_on_exec();
  if (::chdir(launch.working_directory) != 0) {
    report.send(StartFailure::not_started, errno);
    ::_exit(127);
  }
  ::execv(launch.program.c_str(), launch.arguments.data());
  report.send(StartFailure::not_started, errno);
  ::_exit(127);
}

int launcher_status(const Ended& ended) {
  return ended.stop_signal != 0 ? 128 + ended.stop_signal : shell_status(ended.wait_status);
}

std::optional<Ended> supervise(pid_t target) {
  Ended ended;
  std::optional<Deadline> grace_ends;
  for (;;) {
    const int signal = wait_for_signal(grace_ends);
    if (signal == 0) {
      ::kill(target, SIGKILL);  // the grace is over
      grace_ends.reset();
    } else if (is_stop_request(signal)) {
      if (ended.stop_signal == 0) {
        ended.stop_signal = signal;
        ::kill(target, signal);
        grace_ends = deadline_after(STOP_GRACE_MS);
      } else {
        ::kill(target, SIGKILL);
        grace_ends.reset();
      }
    } else {
      // SIGCHLD: reap every child that has ended; orphans come here too.
      for (;;) {
        int status = 0;
        const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
        if (reaped == target) {
          ended.wait_status = status;
          return ended;
        }
        if (reaped > 0) continue;
        if (reaped == 0) break;
        if (errno == EINTR) continue;
        return std::nullopt;
      }
    }
  }
}

int run_child(const ChildLaunch& launch, ChildStreams& streams, const char* error_log, bool namespace_allowed) {
  if (namespace_allowed) {
    if (const std::optional<int> status = run_in_pid_namespace(launch, streams, error_log)) return *status;
  }
  return run_as_subreaper(launch, streams, error_log);
}

}  // namespace quill::linux
