#pragma once
// The Win32 platform of the tray program.

#include <memory>

#include "tray/platform.hpp"

namespace quill::win32 {

// Builds the Win32 platform: guard, threads, streams, event loop, icon and menu.
std::unique_ptr<Platform> create_platform();

}  // namespace quill::win32
