#include "launcher/linux/pid_namespace.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "launcher/failure_line.hpp"
#include "launcher/linux/report.hpp"
#include "launcher/linux/signals.hpp"

namespace quill::linux {
namespace {

// The init's stack; it runs a short loop and forks the child, which gets a copy of it. It lies
// within the launcher's own stack, so that tools that watch the stack see a stack there.
constexpr std::size_t INIT_STACK_SIZE = 256 * 1024;

// What the init is given; it lives in the launcher's memory, which the init has a copy of.
struct InitContext {
  const ChildLaunch* launch;
  ChildStreams* streams;
  StartReport* report;
  unique_fd* life_reader;  // at its end only while the launcher lives
  unique_fd* life_writer;  // the launcher's
  bool own_user_namespace;  // the launcher may not make a PID namespace by itself
  uid_t uid;
  gid_t gid;
};

// Writes the text to a file of /proc/self in one write; false with errno set when it cannot.
bool write_own_file(const char* path, const std::string& text) {
  const unique_fd file(::open(path, O_WRONLY | O_CLOEXEC));
  if (!file) return false;
  const ssize_t written = ::write(file.get(), text.data(), text.size());
  if (written == static_cast<ssize_t>(text.size())) return true;
  if (written >= 0) errno = EIO;
  return false;
}

// Maps the launcher's user and group to the same numbers inside the new user namespace, the
// only mapping an unprivileged process may write (supplementary groups cannot be changed there).
bool map_own_ids(uid_t uid, gid_t gid) {
  return write_own_file("/proc/self/setgroups", "deny") &&
         write_own_file("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") &&
         write_own_file("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
}

// Gives up every capability that making the user namespace gave, so that the child's own steps
// before exec (entering its folder, opening its program) are checked as the user's; false with
// errno set when the system refuses.
bool drop_namespace_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capset, &header, none) == 0;
}

// The init, process 1 of the new namespace: forks the child, hands stop requests on to it,
// reaps every orphan of the namespace, and ends with the child's status as a shell gives it.
int run_init(void* raw_context) {
  InitContext& context = *static_cast<InitContext*>(raw_context);
  context.life_writer->reset();
  context.report->close_reader();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The launcher may have died before that line: its end of the pipe is then closed.
  pollfd life{context.life_reader->get(), POLLIN, 0};
  if (::poll(&life, 1, 0) != 0) ::_exit(1);

  if (context.own_user_namespace && !map_own_ids(context.uid, context.gid)) {
    context.report->send(StartFailure::namespace_refused, errno);
    ::_exit(1);
  }
  const pid_t child = ::fork();
  if (child < 0) {
    context.report->send(StartFailure::not_started, errno);
    ::_exit(1);
  }
  if (child == 0) {
    if (context.own_user_namespace && !drop_namespace_capabilities()) {
      context.report->send(StartFailure::not_started, errno);
      ::_exit(127);
    }
    run_program(*context.launch, *context.streams, *context.report);
  }
  context.report->close_writer();
  *context.streams = ChildStreams{};

  const std::optional<Ended> ended = supervise(child);
  ::_exit(ended ? shell_status(ended->wait_status) : 1);
}

// Waits for the process to end, whatever signals arrive meanwhile.
void reap(pid_t process) {
  while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<int> run_in_pid_namespace(const ChildLaunch& launch, ChildStreams& streams, const char* error_log) {
  StartReport report;
  int life[2];
  if (!report.open() || ::pipe2(life, O_CLOEXEC) != 0) {
    report_failure(error_log, CANNOT_CREATE_CHILD, errno);
    return 1;
  }
  unique_fd life_reader(life[0]);
  unique_fd life_writer(life[1]);
  InitContext context{&launch, &streams, &report, &life_reader, &life_writer, false, ::geteuid(), ::getegid()};
  alignas(16) char stack[INIT_STACK_SIZE];
  // A privileged launcher makes the PID namespace alone, so that the child keeps its
  // privileges over the system's files and ports; anyone else needs a user namespace of their
  // own to make one.
  pid_t init = ::clone(run_init, stack + sizeof(stack), CLONE_NEWPID | SIGCHLD, &context);
  if (init < 0 && errno == EPERM) {
    context.own_user_namespace = true;
    init = ::clone(run_init, stack + sizeof(stack), CLONE_NEWUSER | CLONE_NEWPID | SIGCHLD, &context);
  }
  if (init < 0) return std::nullopt;
  life_reader.reset();
  report.close_writer();

  if (const std::optional<StartFailure> failure = report.receive()) {
    reap(init);
    if (failure->kind == StartFailure::namespace_refused) return std::nullopt;
    report_failure(error_log, CANNOT_CREATE_CHILD, failure->error);
    return 1;
  }
  const std::optional<Ended> ended = supervise(init);
  if (!ended) {
    const int wait_error = errno;
    ::kill(init, SIGKILL);
    reap(init);
    report_failure(error_log, CANNOT_WAIT_FOR_CHILD, wait_error);
    return 1;
  }
  return launcher_status(*ended);
}

}  // namespace quill::linux
