#include "tray/linux/popup_menu.hpp"

#include <limits>
#include <tuple>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/Message.h>
#include <sdbus-c++/Types.h>

#include "tray/linux/session_bus.hpp"

namespace quill::linux {
namespace {

constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
constexpr const char* UNKNOWN_ID = "com.canonical.dbusmenu.Error.UnknownId";
// The version of the dbusmenu protocol served.
constexpr std::uint32_t MENU_VERSION = 3;

using Properties = std::map<std::string, sdbus::Variant>;
using Layout = sdbus::Struct<std::int32_t, Properties, std::vector<sdbus::Variant>>;
using ItemProperties = sdbus::Struct<std::int32_t, Properties>;
using RemovedProperties = sdbus::Struct<std::int32_t, std::vector<std::string>>;
using MenuEvent = sdbus::Struct<std::int32_t, std::string, sdbus::Variant, std::uint32_t>;

class LinuxMenuItem final : public MenuItem, public MenuNode {
 public:
  LinuxMenuItem(std::int32_t id, std::string_view text, bool enabled, std::shared_ptr<MenuHub> hub)
      : MenuNode(Kind::Item, id, std::string(text), enabled, std::move(hub)) {}
  std::string native_id() const override { return std::to_string(id); }
  void set_text(std::string_view text) override { change_label(text); }
  void set_enabled(bool value) override { change_enabled(value); }
};

class LinuxSubmenu final : public Submenu, public MenuNode {
 public:
  LinuxSubmenu(std::int32_t id, std::string_view text, bool enabled, std::shared_ptr<MenuHub> hub)
      : MenuNode(Kind::Submenu, id, std::string(text), enabled, std::move(hub)) {}
  bool append(std::shared_ptr<MenuElement> element) override { return MenuNode::append(std::move(element)); }
  void set_text(std::string_view text) override { change_label(text); }
  void set_enabled(bool value) override { change_enabled(value); }
};

class LinuxSeparator final : public MenuElement, public MenuNode {
 public:
  LinuxSeparator(std::int32_t id, std::shared_ptr<MenuHub> hub)
      : MenuNode(Kind::Separator, id, "", true, std::move(hub)) {}
};

// Whether a property asked for by name is wanted: an empty list asks for all.
bool wanted(const std::vector<std::string>& names, const std::string& name) {
  if (names.empty()) return true;
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

// The properties of a node, leaving out those not asked for.
Properties properties_of(const MenuNode& node, const std::vector<std::string>& names) {
  Properties all;
  switch (node.kind) {
    case MenuNode::Kind::Root:
      all["children-display"] = sdbus::Variant(std::string("submenu"));
      break;
    case MenuNode::Kind::Submenu:
      all["children-display"] = sdbus::Variant(std::string("submenu"));
      [[fallthrough]];
    case MenuNode::Kind::Item:
      all["label"] = sdbus::Variant(menu_label(node.label));
      all["enabled"] = sdbus::Variant(node.enabled);
      break;
    case MenuNode::Kind::Separator:
      all["type"] = sdbus::Variant(std::string("separator"));
      break;
  }
  if (names.empty()) return all;
  Properties some;
  for (auto& [name, value] : all) {
    if (wanted(names, name)) some.emplace(name, value);
  }
  return some;
}

// The layout of node and its children down to depth levels (-1: all of them).
Layout layout_of(const MenuNode& node, std::int32_t depth, const std::vector<std::string>& names) {
  std::vector<sdbus::Variant> children;
  if (depth != 0) {
    for (const MenuNode::Child& child : node.children) {
      children.emplace_back(layout_of(*child.node, depth < 0 ? -1 : depth - 1, names));
    }
  }
  return Layout{node.id, properties_of(node, names), std::move(children)};
}

// Answers a method call with what handle returns; an exception becomes an error reply,
// so that nothing unwinds into the bus library's C callbacks.
template <class Handle>
void serve(sdbus::MethodCall& call, Handle&& handle) {
  try {
    try {
      handle(call).send();
    } catch (const sdbus::Error& e) {
      call.createErrorReply(e).send();
    } catch (const std::exception& e) {
      call.createErrorReply(sdbus::Error(FAILED, e.what())).send();
    }
  } catch (...) {
    // Even the error reply could not be sent: the caller gets its time-out.
  }
}

}  // namespace

std::int32_t MenuHub::allocate_id() {
  if (last_id == std::numeric_limits<std::int32_t>::max()) return 0;
  return ++last_id;
}

bool MenuNode::append(std::shared_ptr<MenuElement> child) {
  auto* node = dynamic_cast<MenuNode*>(child.get());
  if (node == nullptr || node->placed || node->id == 0 || (kind != Kind::Root && kind != Kind::Submenu)) return false;
  node->placed = true;
  children.push_back(Child{std::move(child), node});
  if (hub->exporter != nullptr) hub->exporter->node_appended(*this);
  return true;
}

void MenuNode::change_label(std::string_view text) {
  if (label == text) return;
  label = std::string(text);
  if (hub->exporter != nullptr) hub->exporter->node_changed(*this);
}

void MenuNode::change_enabled(bool value) {
  if (enabled == value) return;
  enabled = value;
  if (hub->exporter != nullptr) hub->exporter->node_changed(*this);
}

std::string menu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    if (c == '_') label.push_back('_');
    label.push_back(c);
  }
  return label;
}

LinuxMenuFacility::LinuxMenuFacility() : hub_(std::make_shared<MenuHub>()) {}

std::shared_ptr<PopupMenu> LinuxMenuFacility::create_menu() { return std::make_shared<LinuxPopupMenu>(hub_); }

std::shared_ptr<Submenu> LinuxMenuFacility::create_submenu(std::string_view text, bool enabled) {
  return std::make_shared<LinuxSubmenu>(hub_->allocate_id(), text, enabled, hub_);
}

std::shared_ptr<MenuItem> LinuxMenuFacility::create_item(std::string_view text, bool enabled) {
  return std::make_shared<LinuxMenuItem>(hub_->allocate_id(), text, enabled, hub_);
}

std::shared_ptr<MenuElement> LinuxMenuFacility::create_separator() {
  return std::make_shared<LinuxSeparator>(hub_->allocate_id(), hub_);
}

void LinuxMenuFacility::set_activation_handler(std::function<void(std::string)> handler) {
  hub_->activation_handler = std::move(handler);
}

void LinuxMenuFacility::flush() {
  if (hub_->exporter != nullptr) hub_->exporter->flush();
}

MenuExport::MenuExport(sdbus::IConnection& connection, std::string path, std::shared_ptr<MenuHub> hub)
    : hub_(std::move(hub)),
      empty_(std::make_shared<LinuxPopupMenu>(hub_)),
      root_(empty_),
      object_(sdbus::createObject(connection, std::move(path))) {
  register_interface();
  reindex();
  hub_->exporter = this;
}

MenuExport::~MenuExport() {
  if (hub_->exporter == this) hub_->exporter = nullptr;
}

void MenuExport::attach(std::shared_ptr<PopupMenu> menu) {
  root_ = std::dynamic_pointer_cast<LinuxPopupMenu>(std::move(menu));
  if (!root_) root_ = empty_;
  new_layout();
}

void MenuExport::node_changed(const MenuNode& node) {
  auto found = index_.find(node.id);
  if (found != index_.end() && found->second.node == &node) changed_.insert(node.id);
}

void MenuExport::node_appended(const MenuNode& parent) {
  if (&parent == root_.get() || index_.contains(parent.id)) layout_changed_ = true;
}

void MenuExport::flush() {
  if (layout_changed_) {
    new_layout();
    return;
  }
  if (changed_.empty()) return;
  try {
    std::vector<ItemProperties> updated;
    for (std::int32_t id : changed_) {
      const MenuNode& node = *index_.at(id).node;
      updated.push_back(ItemProperties{id, properties_of(node, {"label", "enabled"})});
    }
    changed_.clear();
    sdbus::Signal signal = object_->createSignal(MENU_INTERFACE, "ItemsPropertiesUpdated");
    signal << updated << std::vector<RemovedProperties>{};
    object_->emitSignal(signal);
  } catch (const std::exception&) {
    // Hosts read the properties again with the next layout.
    changed_.clear();
  }
}

void MenuExport::new_layout() {
  reindex();
  ++revision_;
  layout_changed_ = false;
  changed_.clear();
  try {
    object_->emitSignal("LayoutUpdated").onInterface(MENU_INTERFACE).withArguments(revision_, std::int32_t{0});
  } catch (const std::exception&) {
    // A host that misses the signal still gets the new layout when it next asks.
  }
}

void MenuExport::reindex() {
  index_.clear();
  index_.emplace(0, Placement{root_.get(), nullptr});
  index_children(*root_);
}

void MenuExport::index_children(MenuNode& parent) {
  for (MenuNode::Child& child : parent.children) {
    index_.emplace(child.node->id, Placement{child.node, &parent});
    index_children(*child.node);
  }
}

const MenuExport::Placement& MenuExport::placement_of(std::int32_t id) const {
  auto found = index_.find(id);
  if (found == index_.end()) throw sdbus::Error(UNKNOWN_ID, "no menu item with id " + std::to_string(id));
  return found->second;
}

void MenuExport::clicked(std::int32_t id) const {
  const Placement& placement = placement_of(id);
  const MenuNode& node = *placement.node;
  // Only an enabled item in a list that can be opened can be chosen, as in a native menu.
  if (node.kind != MenuNode::Kind::Item || !node.enabled || !placement.parent->enabled) return;
  if (!hub_->activation_handler) return;
  try {
    hub_->activation_handler(std::to_string(node.id));
  } catch (const std::exception&) {
    // The choice is lost, as when the loop is gone.
  }
}

void MenuExport::register_interface() {
  using sdbus::MethodCall;
  using sdbus::MethodReply;
  object_->registerMethod(MENU_INTERFACE, "GetLayout", "iias", {"parentId", "recursionDepth", "propertyNames"},
                          "u(ia{sv}av)", {"revision", "layout"}, [this](MethodCall call) {
                            serve(call, [this](MethodCall& c) {
                              std::int32_t parent = 0, depth = 0;
                              std::vector<std::string> names;
                              c >> parent >> depth >> names;
                              Layout layout = layout_of(*placement_of(parent).node, depth, names);
                              MethodReply reply = c.createReply();
                              reply << revision_ << layout;
                              return reply;
                            });
                          });
  object_->registerMethod(MENU_INTERFACE, "GetGroupProperties", "aias", {"ids", "propertyNames"}, "a(ia{sv})",
                          {"properties"}, [this](MethodCall call) {
                            serve(call, [this](MethodCall& c) {
                              std::vector<std::int32_t> ids;
                              std::vector<std::string> names;
                              c >> ids >> names;
                              std::vector<ItemProperties> found;
                              if (ids.empty()) {
                                for (auto& [id, placement] : index_) ids.push_back(id);
                              }
                              for (std::int32_t id : ids) {
                                auto at = index_.find(id);
                                if (at != index_.end()) found.push_back(ItemProperties{id, properties_of(*at->second.node, names)});
                              }
                              MethodReply reply = c.createReply();
                              reply << found;
                              return reply;
                            });
                          });
  object_->registerMethod(MENU_INTERFACE, "GetProperty", "is", {"id", "name"}, "v", {"value"}, [this](MethodCall call) {
    serve(call, [this](MethodCall& c) {
      std::int32_t id = 0;
      std::string name;
      c >> id >> name;
      Properties properties = properties_of(*placement_of(id).node, {name});
      auto found = properties.find(name);
      if (found == properties.end()) {
        throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "menu item " + std::to_string(id) + " has no property " + name);
      }
      MethodReply reply = c.createReply();
      reply << found->second;
      return reply;
    });
  });
  object_->registerMethod(MENU_INTERFACE, "Event", "isvu", {"id", "eventId", "data", "timestamp"}, "", {},
                          [this](MethodCall call) {
                            serve(call, [this](MethodCall& c) {
                              std::int32_t id = 0;
                              std::string event;
                              sdbus::Variant data;
                              std::uint32_t timestamp = 0;
                              c >> id >> event >> data >> timestamp;
                              placement_of(id);
                              if (event == "clicked") clicked(id);
                              return c.createReply();
                            });
                          });
  object_->registerMethod(MENU_INTERFACE, "EventGroup", "a(isvu)", {"events"}, "ai", {"idErrors"},
                          [this](MethodCall call) {
                            serve(call, [this](MethodCall& c) {
                              std::vector<MenuEvent> events;
                              c >> events;
                              std::vector<std::int32_t> unknown;
                              for (const MenuEvent& event : events) {
                                std::int32_t id = event.get<0>();
                                if (!index_.contains(id)) {
                                  unknown.push_back(id);
                                } else if (event.get<1>() == "clicked") {
                                  clicked(id);
                                }
                              }
                              if (!events.empty() && unknown.size() == events.size()) {
                                throw sdbus::Error(UNKNOWN_ID, "none of the menu item ids is known");
                              }
                              MethodReply reply = c.createReply();
                              reply << unknown;
                              return reply;
                            });
                          });
  object_->registerMethod(MENU_INTERFACE, "AboutToShow", "i", {"id"}, "b", {"needUpdate"}, [this](MethodCall call) {
    serve(call, [this](MethodCall& c) {
      std::int32_t id = 0;
      c >> id;
      placement_of(id);
      // The layout is always current: nothing to update before the menu opens.
      MethodReply reply = c.createReply();
      reply << false;
      return reply;
    });
  });
  object_->registerMethod(MENU_INTERFACE, "AboutToShowGroup", "ai", {"ids"}, "aiai", {"updatesNeeded", "idErrors"},
                          [this](MethodCall call) {
                            serve(call, [this](MethodCall& c) {
                              std::vector<std::int32_t> ids, unknown;
                              c >> ids;
                              for (std::int32_t id : ids) {
                                if (!index_.contains(id)) unknown.push_back(id);
                              }
                              MethodReply reply = c.createReply();
                              reply << std::vector<std::int32_t>{} << unknown;
                              return reply;
                            });
                          });
  object_->registerSignal(MENU_INTERFACE, "ItemsPropertiesUpdated", "a(ia{sv})a(ias)", {"updatedProps", "removedProps"});
  object_->registerSignal(MENU_INTERFACE, "LayoutUpdated", "ui", {"revision", "parent"});
  object_->registerSignal(MENU_INTERFACE, "ItemActivationRequested", "iu", {"id", "timestamp"});
  object_->registerProperty(MENU_INTERFACE, "Version", "u", getter([](sdbus::PropertyGetReply& r) { r << MENU_VERSION; }));
  object_->registerProperty(MENU_INTERFACE, "TextDirection", "s",
                            getter([](sdbus::PropertyGetReply& r) { r << std::string("ltr"); }));
  object_->registerProperty(MENU_INTERFACE, "Status", "s",
                            getter([](sdbus::PropertyGetReply& r) { r << std::string("normal"); }));
  object_->registerProperty(MENU_INTERFACE, "IconThemePath", "as",
                            getter([](sdbus::PropertyGetReply& r) { r << std::vector<std::string>{}; }));
  object_->finishRegistration();
}

}  // namespace quill::linux
