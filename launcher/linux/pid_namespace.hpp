#pragma once
// The namespace's way of tying the child's lifetime to the launcher's: a small init as process
// 1 of a new PID namespace (for an unprivileged launcher inside a new user namespace that maps
// its own user and group to the same numbers). The kernel kills the init when the launcher
// dies, and every process of the namespace when the init ends.

#include <optional>

#include "launcher/linux/child.hpp"

namespace quill::linux {

// Runs the child under an init of its own and waits for it: the launcher's exit status as
// run_child gives it. Nothing when the system refuses the namespaces; nothing has been started
// then.
std::optional<int> run_in_pid_namespace(const ChildLaunch& launch, ChildStreams& streams, const char* error_log);

}  // namespace quill::linux
