#include "tray/run.hpp"

#include <utility>

#include "tray/diagnostics.hpp"
#include "tray/protocol/input_reader.hpp"
#include "tray/tray_app.hpp"

namespace quill {

int run_event_loop(Platform& platform, std::unique_ptr<InstanceGuard> guard, bool smoke_mode) {
  auto created = platform.create_event_loop();
  if (auto* error = std::get_if<PlatformError>(&created)) fatal_error("create event loop", error->description);
  std::unique_ptr<EventLoop> loop = std::move(std::get<std::unique_ptr<EventLoop>>(created));

  // One proxy copy for the menu-activation forwarder, one for the reader thread.
  LoopProxy forwarder_proxy = loop->create_proxy();
  LoopProxy reader_proxy = forwarder_proxy;
  // Normal mode shows only the newest state, so a newer one replaces a state that still
  // waits, and a flood costs neither memory nor time at the end of input. Smoke mode
  // acknowledges every state: there the reader waits for room instead.
  reader_proxy.set_input_policy(smoke_mode ? InputPolicy::Bounded : InputPolicy::LatestState);

  platform.set_menu_activation_handler([proxy = std::move(forwarder_proxy)](std::string native_id) {
    forward_menu_activation(proxy, std::move(native_id));
  });

  InputStream& input = platform.standard_input();
  auto spawn_error = platform.spawn_thread([&input, proxy = std::move(reader_proxy), smoke_mode]() mutable {
    run_input_reader(input, std::move(proxy), smoke_mode);
  });
  if (spawn_error) fatal_error("failed to spawn thread", spawn_error->description);

  auto app = std::make_unique<TrayApp>(platform, *loop, smoke_mode);
  bool ran_cleanly = loop->run(*app);
  loop.reset();

  if (!ran_cleanly) {
    // The process ends now: the controller object and the guard are left to the operating
    // system, which releases them with the process.
    (void)app.release();
    (void)guard.release();
    return 1;
  }

  // The icon is removed before the guard lets another instance start.
  app.reset();
  guard.reset();
  return 0;
}

}  // namespace quill
