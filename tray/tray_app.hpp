#pragma once
// The tray controller that the event loop drives on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "tray/loop_message.hpp"
#include "tray/menu.hpp"
#include "tray/platform.hpp"
#include "tray/status_icon.hpp"

namespace quill {

// The icon's tooltip until the first state arrives.
inline constexpr std::string_view STARTING_TOOLTIP = "Quillmere \xc2\xb7 \xe6\xad\xa3\xe5\x9c\xa8\xe5\x90\xaf\xe5\x8a\xa8\xe2\x80\xa6";

// True for the actions whose handler may raise a window of another process of the product.
bool grants_foreground(std::string_view action);

class TrayApp : public LoopHandler {
 public:
  // platform gives the icon and menu facilities and the foreground permission; loop is
  // asked to exit on InputClosed.
  TrayApp(Platform& platform, EventLoop& loop, bool smoke_mode);
  ~TrayApp() override;

  void on_loop_start() override;
  void handle_message(LoopMessage message) override;

  // Read-only views for tests.
  const TrayIcon* tray_icon() const { return tray_icon_.get(); }
  const std::optional<TrayState>& stored_state() const { return stored_state_; }
  const MenuState& menu() const { return menu_; }
  const std::string& shown_icon_status() const { return shown_icon_status_; }

 private:
  void apply_state(TrayState state);
  void handle_menu_activation(std::string_view native_id);

  Platform& platform_;
  EventLoop& loop_;
  // Declared in reverse order of destruction: the icon goes first, the smoke flag last.
  bool smoke_mode_;
  StatusImages images_;
  std::string shown_icon_status_;
  std::optional<TrayState> stored_state_;
  MenuState menu_;
  std::unique_ptr<TrayIcon> tray_icon_;
};

// The menu-activation handler: posts the chosen item's native id into the loop, or drops
// it when the loop is gone.
void forward_menu_activation(const LoopProxy& proxy, std::string native_id);

}  // namespace quill
