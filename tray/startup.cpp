#include "tray/startup.hpp"

#include <algorithm>
#include <utility>

#include "tray/diagnostics.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/run.hpp"

namespace quill {

bool is_valid_identity(std::optional<std::string_view> identity) {
  if (!identity || identity->size() != 64) return false;
  return std::all_of(identity->begin(), identity->end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool has_smoke_switch(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), SMOKE_SWITCH) != arguments.end();
}

int run_tray_program(Platform& platform, std::optional<std::string_view> identity,
                     const std::vector<std::string>& arguments) {
  if (!is_valid_identity(identity)) {
    write_diagnostic(IDENTITY_MESSAGE);
    return 1;
  }

  std::string guard_name(GUARD_NAME_PREFIX);
  guard_name.append(*identity);
  GuardOutcome outcome = platform.acquire_instance_guard(guard_name);

  if (auto* failed = std::get_if<GuardFailed>(&outcome)) {
    std::string message = "Quillmere tray single-instance guard failed: ";
    message.append(failed->text).append(" (os error ").append(std::to_string(failed->code)).append(")\n");
    write_diagnostic(message);
    return 1;
  }
  if (std::holds_alternative<GuardDuplicate>(outcome)) {
    emit_event("duplicate");
    return 0;
  }

  auto guard = std::move(std::get<GuardTaken>(outcome).guard);
  return run_event_loop(platform, std::move(guard), has_smoke_switch(arguments));
}

}  // namespace quill
