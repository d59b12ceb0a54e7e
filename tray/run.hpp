#pragma once
// The rest of the tray program's life once it holds the instance guard.

#include <memory>

#include "tray/platform.hpp"

namespace quill {

// Runs the event loop until standard input ends; gives the exit status.
int run_event_loop(Platform& platform, std::unique_ptr<InstanceGuard> guard, bool smoke_mode);

}  // namespace quill
