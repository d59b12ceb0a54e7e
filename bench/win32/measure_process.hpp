#pragma once
// What the measuring exe takes from the test support, and its clock.

#include "common/win32/text.hpp"
#include "tests/support/tray_process.hpp"
#include "tests/support/win32/child_process.hpp"

namespace quill::measure {

// Seconds on a monotonic clock of high resolution.
double now_seconds();

using testing_support::ChildProcess;
using testing_support::random_identity;

}  // namespace quill::measure
