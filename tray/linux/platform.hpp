#pragma once
// The Linux platform of the tray program: a StatusNotifierItem with a D-Bus menu.

#include <memory>

#include "tray/platform.hpp"

namespace quill::linux {

// Builds the Linux platform: guard, threads, streams, event loop, icon and menu.
std::unique_ptr<Platform> create_platform();

}  // namespace quill::linux
