#pragma once
// What the tray core needs of the operating system. The Win32 layer implements these for
// the real program; the headless fake implements them for the unit tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tray/loop_message.hpp"
#include "tray/streams.hpp"

namespace quill {

// A failure of the platform, with its description for diagnostics.
struct PlatformError {
  std::string description;
};

template <class T>
using Result = std::variant<T, PlatformError>;

// ---- Popup-menu facility -------------------------------------------------------------

// Anything that can stand in a menu: an item, a submenu or a separator.
class MenuElement {
 public:
  virtual ~MenuElement() = default;
};

// A normal item; its native id is given by the facility, unique in the process.
class MenuItem : public MenuElement {
 public:
  virtual std::string native_id() const = 0;
  virtual void set_text(std::string_view text) = 0;
  virtual void set_enabled(bool enabled) = 0;
};

// A submenu: a labelled list of items and separators.
class Submenu : public MenuElement {
 public:
  virtual bool append(std::shared_ptr<MenuElement> element) = 0;
  virtual void set_text(std::string_view text) = 0;
  virtual void set_enabled(bool enabled) = 0;
};

// The top-level popup menu that an icon shows.
class PopupMenu {
 public:
  virtual ~PopupMenu() = default;
  virtual bool append(std::shared_ptr<MenuElement> element) = 0;
};

class MenuFacility {
 public:
  virtual ~MenuFacility() = default;
  virtual std::shared_ptr<PopupMenu> create_menu() = 0;
  virtual std::shared_ptr<Submenu> create_submenu(std::string_view text, bool enabled) = 0;
  virtual std::shared_ptr<MenuItem> create_item(std::string_view text, bool enabled) = 0;
  virtual std::shared_ptr<MenuElement> create_separator() = 0;
};

// ---- Notification-area icon facility ---------------------------------------------------

// A platform icon made from RGBA pixels; shared by whoever shows it.
class IconImage {
 public:
  virtual ~IconImage() = default;
};
using IconImagePtr = std::shared_ptr<const IconImage>;

// The icon in the notification area. Destroying it removes the icon.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows a new tooltip; a failure is the platform's own business (the icon keeps the old one).
  virtual void set_tooltip(std::string_view text) = 0;
  // Shows a new image; a failure is the platform's own business (the icon keeps the old one).
  virtual void set_image(IconImagePtr image) = 0;
  // Replaces the attached menu (the old one is released); shown on a left or right click.
  virtual void attach_menu(std::shared_ptr<PopupMenu> menu) = 0;
};

class IconFacility {
 public:
  virtual ~IconFacility() = default;
  // Makes a platform icon of width x height straight-alpha RGBA pixels, top row first.
  virtual Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int width, int height) = 0;
  // Adds an icon with this tooltip and image and no menu; a left or a right click opens the
  // menu attached later.
  virtual Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view tooltip, IconImagePtr image) = 0;
};

// ---- Event loop ---------------------------------------------------------------------------

class LoopHandler {
 public:
  virtual ~LoopHandler() = default;
  // Called once when the loop starts running, before any queued message is delivered.
  virtual void on_loop_start() = 0;
  virtual void handle_message(LoopMessage message) = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // A handle that posts into this loop from any thread.
  virtual LoopProxy create_proxy() = 0;
  // Runs until an exit is requested (true) or the loop fails (false).
  virtual bool run(LoopHandler& handler) = 0;
  // Asks the loop to stop once the current handler call returns.
  virtual void request_exit() = 0;
};

// ---- Instance guard ---------------------------------------------------------------------

// Holds the named guard; releasing it lets another instance start.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

struct GuardTaken {
  std::unique_ptr<InstanceGuard> guard;
};
struct GuardDuplicate {};
struct GuardFailed {
  std::uint32_t code;
  std::string text;  // the system's message for the code, trailing white space removed
};
using GuardOutcome = std::variant<GuardTaken, GuardDuplicate, GuardFailed>;

// ---- The whole platform ---------------------------------------------------------------------

class Platform {
 public:
  virtual ~Platform() = default;

  // Creates or opens the named guard.
  virtual GuardOutcome acquire_instance_guard(std::string_view name) = 0;

  // Creates the process's one event loop.
  virtual Result<std::unique_ptr<EventLoop>> create_event_loop() = 0;

  virtual IconFacility& icons() = 0;
  virtual MenuFacility& menus() = 0;

  // Installs the process-wide handler that receives the native id of a chosen item.
  virtual void set_menu_activation_handler(std::function<void(std::string native_id)> handler) = 0;

  // Lets any process set the foreground window; the result is ignored.
  virtual void allow_set_foreground_window_any() = 0;

  // Standard input, for the reader thread alone.
  virtual InputStream& standard_input() = 0;

  // Starts a detached thread running body; an error when it cannot be started.
  virtual std::optional<PlatformError> spawn_thread(std::function<void()> body) = 0;
};

}  // namespace quill
