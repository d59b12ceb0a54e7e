#pragma once
// A detached thread for the real platforms' spawn_thread: the same on every system.

#include <functional>
#include <optional>

#include "tray/platform.hpp"

namespace quill {

// Starts a detached thread running body; an exception that leaves body is a fatal error,
// since nothing may unwind out of a thread. An error when the thread cannot be started.
std::optional<PlatformError> start_detached_thread(std::function<void()> body);

}  // namespace quill
