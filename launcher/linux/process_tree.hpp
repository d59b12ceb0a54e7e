#pragma once
// The processes below the launcher, for ending them all when a child subreaper's child ends.

#include <sys/types.h>

#include <vector>

namespace quill::linux {

// The processes whose parent is parent right now, read from /proc (parent has one thread).
std::vector<pid_t> children_of(pid_t parent);

// Kills the process group (when group is positive) and then every child of this process with
// SIGKILL, reaping each, until none is left. As a child subreaper this process receives every
// orphan below it in turn, so the whole tree ends.
void end_process_tree(pid_t group);

}  // namespace quill::linux
