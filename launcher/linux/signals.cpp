#include "launcher/linux/signals.hpp"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>

namespace quill::linux {
namespace {

constexpr std::array<int, 4> SUPERVISED{SIGCHLD, SIGTERM, SIGINT, SIGHUP};

// What the launcher started with, handed back to the child.
sigset_t original_mask;
std::array<struct sigaction, SUPERVISED.size()> original_actions;

// The signal set of SUPERVISED.
sigset_t supervised_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : SUPERVISED) sigaddset(&set, signal);
  return set;
}

// Does nothing: the signal is blocked and taken by wait_for_signal.
void ignore_delivery(int) {}

}  // namespace

void take_supervised_signals() {
  const sigset_t set = supervised_set();
  sigprocmask(SIG_BLOCK, &set, &original_mask);
  for (std::size_t i = 0; i < SUPERVISED.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = ignore_delivery;
    action.sa_flags = SUPERVISED[i] == SIGCHLD ? SA_NOCLDSTOP : 0;
    sigemptyset(&action.sa_mask);
    sigaction(SUPERVISED[i], &action, &original_actions[i]);
  }
}

void restore_signals_for_child() {
  for (std::size_t i = 0; i < SUPERVISED.size(); ++i) {
    struct sigaction action = original_actions[i];
    // The child must be able to wait for its own children.
    if (SUPERVISED[i] == SIGCHLD && action.sa_handler == SIG_IGN) action.sa_handler = SIG_DFL;
    sigaction(SUPERVISED[i], &action, nullptr);
  }
  sigprocmask(SIG_SETMASK, &original_mask, nullptr);
}

Deadline deadline_after(int milliseconds) {
  Deadline now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  now.tv_sec += milliseconds / 1000;
  now.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  if (now.tv_nsec >= 1'000'000'000L) {
    now.tv_sec += 1;
    now.tv_nsec -= 1'000'000'000L;
  }
  return now;
}

int wait_for_signal(const std::optional<Deadline>& deadline) {
  const sigset_t set = supervised_set();
  for (;;) {
    if (!deadline) {
      const int signal = sigwaitinfo(&set, nullptr);
      if (signal > 0) return signal;
      continue;  // EINTR: a signal outside the set, handled elsewhere
    }
    Deadline now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{deadline->tv_sec - now.tv_sec, deadline->tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1'000'000'000L;
    }
    if (left.tv_sec < 0) return 0;
    const int signal = sigtimedwait(&set, nullptr, &left);
    if (signal > 0) return signal;
    if (errno == EAGAIN) return 0;
  }
}

bool is_stop_request(int signal) { return signal == SIGTERM || signal == SIGINT || signal == SIGHUP; }

int shell_status(int wait_status) {
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

}  // namespace quill::linux
