#include "tray/tray_app.hpp"

#include <array>
#include <utility>

#include "tray/diagnostics.hpp"
#include "tray/fit_text.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/status_icon.hpp"

namespace quill {
namespace {

// The actions that open a window of the product, which then needs to come to the front.
constexpr std::array<std::string_view, 5> FOREGROUND_ACTIONS{"logs", "about", "updates", "settings", "troubleshoot"};

}  // namespace

bool grants_foreground(std::string_view action) {
  for (std::string_view word : FOREGROUND_ACTIONS) {
    if (action == word) return true;
  }
  return false;
}

TrayApp::TrayApp(Platform& platform, EventLoop& loop, bool smoke_mode)
    : platform_(platform), loop_(loop), smoke_mode_(smoke_mode), images_(platform.icons()) {}

TrayApp::~TrayApp() = default;

void TrayApp::on_loop_start() {
  IconFacility& icons = platform_.icons();
  IconImagePtr image = images_.get("stopped");
  auto created = icons.create_icon(STARTING_TOOLTIP, std::move(image));
  if (auto* error = std::get_if<PlatformError>(&created)) fatal_error("create tray icon", error->description);
  tray_icon_ = std::move(std::get<std::unique_ptr<TrayIcon>>(created));
  emit_event("ready");
  emit_event("tray-visible");
}

void TrayApp::handle_message(LoopMessage message) {
  if (auto* state = std::get_if<State>(&message)) {
    apply_state(std::move(state->state));
  } else if (auto* event = std::get_if<MenuEvent>(&message)) {
    handle_menu_activation(event->native_id);
  } else if (auto* exercise = std::get_if<ExerciseMenu>(&message)) {
    if (std::optional<std::string> native_id = native_id_of(menu_, exercise->entry_id)) {
      handle_menu_activation(*native_id);
    }
  } else {
    loop_.request_exit();
  }
}

void TrayApp::apply_state(TrayState state) {
  apply_menu(menu_, platform_.menus(), tray_icon_.get(), state.menu);
  if (tray_icon_) {
    tray_icon_->set_tooltip(fit_text(state.tooltip, TOOLTIP_LIMIT));
    if (state.icon_status != shown_icon_status_) {
      // Each image is made once and then reused; setting the image the icon already
      // shows is the facility's to skip.
      tray_icon_->set_image(images_.get(state.icon_status));
      shown_icon_status_ = state.icon_status;
    }
  }
  if (smoke_mode_) emit_event("state-applied", {{"status", state.status}});
  stored_state_ = std::move(state);
}

void TrayApp::handle_menu_activation(std::string_view native_id) {
  const MenuEntry* entry = find_activated_entry(menu_, stored_state_, native_id);
  if (entry == nullptr) return;
  if (grants_foreground(entry->action)) platform_.allow_set_foreground_window_any();
  emit_event("menu", {{"action", entry->action}});
}

void forward_menu_activation(const LoopProxy& proxy, std::string native_id) {
  // A loop that is gone hands the message back; the activation is then dropped.
  (void)proxy.send(MenuEvent{std::move(native_id)});
}

}  // namespace quill
