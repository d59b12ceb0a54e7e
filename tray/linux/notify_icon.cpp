#include "tray/linux/notify_icon.hpp"

#include <unistd.h>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IObject.h>
#include <sdbus-c++/IProxy.h>
#include <sdbus-c++/Message.h>
#include <sdbus-c++/Types.h>

#include "tray/linux/icon_image.hpp"

namespace quill::linux {
namespace {


using Pixmap = sdbus::Struct<std::int32_t, std::int32_t, std::vector<std::uint8_t>>;
using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;

// Hosts learn of a new watcher (the notification area started or restarted) from this.
std::string watcher_owner_rule() {
  return std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                     "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
         WATCHER_NAME + "'";
}

// A method that the item accepts and ignores: the host draws the menu from the exported
// object, so clicks, scrolling and the context-menu request need nothing of ours.
sdbus::method_callback ignored() {
  return [](sdbus::MethodCall call) {
    try {
      call.createReply().send();
    } catch (...) {
      // The caller gets its time-out.
    }
  };
}

const LinuxIconImage* linux_image(const IconImagePtr& image) {
  return dynamic_cast<const LinuxIconImage*>(image.get());
}

// The StatusNotifierItem. Following the protocol's naming, the item owns the well-known
// name org.kde.StatusNotifierItem-<pid>-1 (unique per process; one item per process) and
// registers that name with the watcher. Destroying it unexports the item and its menu and
// releases the name, which is how hosts learn that it is gone.
class StatusNotifierIcon final : public TrayIcon {
 public:
  StatusNotifierIcon(sdbus::IConnection& connection, std::shared_ptr<MenuHub> menus, std::string_view tooltip,
                     IconImagePtr image)
      : connection_(connection),
        bus_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
        tooltip_(tooltip),
        image_(std::move(image)),
        menus_(std::move(menus)) {}

  ~StatusNotifierIcon() override {
    watch_.reset();
    item_.reset();
    menu_.reset();
    if (!name_owned_) return;
    try {
      // A call that waits for the bus's answer: when it returns, hosts have been told.
      connection_.releaseName(bus_name_);
    } catch (const std::exception&) {
      // The bus is gone, and the name with it.
    }
  }

  // Exports everything and registers; throws sdbus::Error.
  void start() {
    connection_.requestName(bus_name_);
    name_owned_ = true;
    menu_ = std::make_unique<MenuExport>(connection_, MENU_PATH, menus_);
    item_ = sdbus::createObject(connection_, ITEM_PATH);
    register_item();
    watcher_ = sdbus::createProxy(connection_, WATCHER_NAME, WATCHER_PATH);
    // Watch first, then register: a watcher that starts in between is not missed.
    watch_ = connection_.addMatch(watcher_owner_rule(), [this](sdbus::Message& message) { on_watcher_owner(message); });
    register_with_watcher();
  }

  void set_tooltip(std::string_view text) override {
    if (text == tooltip_) return;
    tooltip_ = std::string(text);
    emit("NewToolTip");
  }

  void set_image(IconImagePtr image) override {
    const LinuxIconImage* next = linux_image(image);
    if (next == nullptr) return;
    const LinuxIconImage* shown = linux_image(image_);
    bool same = shown != nullptr && shown->width() == next->width() && shown->height() == next->height() &&
                shown->argb() == next->argb();
    image_ = std::move(image);
    if (!same) emit("NewIcon");
  }

  void attach_menu(std::shared_ptr<PopupMenu> menu) override { menu_->attach(std::move(menu)); }

 private:
  // Tells the hosts that a property changed; one that missed it reads the new value the next
  // time it asks for the properties.
  void emit(const char* signal) {
    try {
      item_->emitSignal(signal).onInterface(ITEM_INTERFACE);
    } catch (const std::exception&) {
    }
  }

  std::vector<Pixmap> pixmaps() const {
    const LinuxIconImage* image = linux_image(image_);
    if (image == nullptr) return {};
    return {Pixmap{image->width(), image->height(), image->argb()}};
  }

  // Asks the watcher to show the item. Sent without waiting for an answer: with no
  // watcher there is nobody to answer, and a watcher that appears later is told again.
  void register_with_watcher() {
    try {
      sdbus::MethodCall call = watcher_->createMethodCall(WATCHER_INTERFACE, "RegisterStatusNotifierItem");
      call << bus_name_;
      call.dontExpectReply();
      watcher_->callMethod(call);
    } catch (const std::exception&) {
      // Registered again when the next watcher appears.
    }
  }

  void on_watcher_owner(sdbus::Message& message) {
    try {
      std::string name, old_owner, new_owner;
      message >> name >> old_owner >> new_owner;
      if (name == WATCHER_NAME && !new_owner.empty()) register_with_watcher();
    } catch (const std::exception&) {
      // A malformed signal: nothing to do.
    }
  }

  void register_item() {
    auto text = [](std::string value) {
      return getter([value = std::move(value)](sdbus::PropertyGetReply& r) { r << value; });
    };
    auto no_pixmaps = getter([](sdbus::PropertyGetReply& r) { r << std::vector<Pixmap>{}; });
    item_->registerProperty(ITEM_INTERFACE, "Category", "s", text("ApplicationStatus"));
    item_->registerProperty(ITEM_INTERFACE, "Id", "s", text("quillmere"));
    item_->registerProperty(ITEM_INTERFACE, "Title", "s", text("Quillmere"));
    item_->registerProperty(ITEM_INTERFACE, "Status", "s", text("Active"));
    item_->registerProperty(ITEM_INTERFACE, "WindowId", "i",
                            getter([](sdbus::PropertyGetReply& r) { r << std::int32_t{0}; }));
    item_->registerProperty(ITEM_INTERFACE, "IconThemePath", "s", text(""));
    item_->registerProperty(ITEM_INTERFACE, "Menu", "o",
                            getter([](sdbus::PropertyGetReply& r) { r << sdbus::ObjectPath(MENU_PATH); }));
    item_->registerProperty(ITEM_INTERFACE, "ItemIsMenu", "b", getter([](sdbus::PropertyGetReply& r) { r << true; }));
    item_->registerProperty(ITEM_INTERFACE, "IconName", "s", text(""));
    item_->registerProperty(ITEM_INTERFACE, "IconPixmap", "a(iiay)",
                            getter([this](sdbus::PropertyGetReply& r) { r << pixmaps(); }));
    item_->registerProperty(ITEM_INTERFACE, "OverlayIconName", "s", text(""));
    item_->registerProperty(ITEM_INTERFACE, "OverlayIconPixmap", "a(iiay)", no_pixmaps);
    item_->registerProperty(ITEM_INTERFACE, "AttentionIconName", "s", text(""));
    item_->registerProperty(ITEM_INTERFACE, "AttentionIconPixmap", "a(iiay)", no_pixmaps);
    item_->registerProperty(ITEM_INTERFACE, "AttentionMovieName", "s", text(""));
    item_->registerProperty(ITEM_INTERFACE, "ToolTip", "(sa(iiay)ss)", getter([this](sdbus::PropertyGetReply& r) {
                              r << ToolTip{std::string(), std::vector<Pixmap>{}, tooltip_, std::string()};
                            }));
    item_->registerMethod(ITEM_INTERFACE, "ContextMenu", "ii", {"x", "y"}, "", {}, ignored());
    item_->registerMethod(ITEM_INTERFACE, "Activate", "ii", {"x", "y"}, "", {}, ignored());
    item_->registerMethod(ITEM_INTERFACE, "SecondaryActivate", "ii", {"x", "y"}, "", {}, ignored());
    item_->registerMethod(ITEM_INTERFACE, "Scroll", "is", {"delta", "orientation"}, "", {}, ignored());
    for (const char* signal : {"NewTitle", "NewIcon", "NewAttentionIcon", "NewOverlayIcon", "NewToolTip", "NewMenu"}) {
      item_->registerSignal(ITEM_INTERFACE, signal, "");
    }
    item_->registerSignal(ITEM_INTERFACE, "NewStatus", "s", {"status"});
    item_->registerSignal(ITEM_INTERFACE, "NewIconThemePath", "s", {"icon_theme_path"});
    item_->finishRegistration();
  }

  sdbus::IConnection& connection_;
  std::string bus_name_;
  std::string tooltip_;
  IconImagePtr image_;
  std::shared_ptr<MenuHub> menus_;
  bool name_owned_ = false;
  std::unique_ptr<MenuExport> menu_;
  std::unique_ptr<sdbus::IObject> item_;
  std::unique_ptr<sdbus::IProxy> watcher_;
  sdbus::Slot watch_;
};

}  // namespace

Result<IconImagePtr> LinuxIconFacility::make_image(std::vector<std::uint8_t> rgba, int width, int height) {
  return make_icon_image(std::move(rgba), width, height);
}

Result<std::unique_ptr<TrayIcon>> LinuxIconFacility::create_icon(std::string_view tooltip, IconImagePtr image) {
  auto connected = bus_.connect();
  if (auto* error = std::get_if<std::string>(&connected)) return PlatformError{*error};
  sdbus::IConnection& connection = *std::get<sdbus::IConnection*>(connected);
  try {
    auto icon = std::make_unique<StatusNotifierIcon>(connection, menus_.hub(), tooltip, std::move(image));
    icon->start();
    return std::unique_ptr<TrayIcon>(std::move(icon));
  } catch (const sdbus::Error& e) {
    return PlatformError{"cannot export the notification item on the session D-Bus: " + e.getMessage() + " [" +
                         e.getName() + "]"};
  } catch (const std::exception& e) {
    return PlatformError{std::string("cannot export the notification item on the session D-Bus: ") + e.what()};
  }
}

}  // namespace quill::linux
