#pragma once
// The popup-menu facility, exported over D-Bus as a com.canonical.dbusmenu object that the
// notification-area host reads and draws.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IObject.h>

#include "tray/platform.hpp"

namespace quill::linux {

class MenuExport;

// What the menu's elements share: the id counter, the export that shows them and the
// activation handler.
struct MenuHub {
  // The next element id: ids are int32 on the wire, unique in the process, never 0 (the
  // root) and never reused; 0 once they are used up.
  std::int32_t allocate_id();

  std::int32_t last_id = 0;
  MenuExport* exporter = nullptr;  // set while an icon exports a menu
  std::function<void(std::string)> activation_handler;
};

// One element as the D-Bus menu shows it: the top-level menu (id 0), an item, a submenu
// or a separator.
struct MenuNode {
  enum class Kind { Root, Item, Submenu, Separator };
  struct Child {
    std::shared_ptr<MenuElement> element;  // keeps the node alive
    MenuNode* node;
  };

  MenuNode(Kind kind, std::int32_t id, std::string label, bool enabled, std::shared_ptr<MenuHub> hub)
      : kind(kind), id(id), label(std::move(label)), enabled(enabled), hub(std::move(hub)) {}

  // Appends child at the end; false when it has a parent already or has no id.
  bool append(std::shared_ptr<MenuElement> child);
  // Set a label or enabled state; a real change is reported to the export, if any.
  void change_label(std::string_view text);
  void change_enabled(bool value);

  Kind kind;
  std::int32_t id;
  std::string label;
  bool enabled;
  bool placed = false;
  std::vector<Child> children;
  std::shared_ptr<MenuHub> hub;
};

// The top-level menu.
class LinuxPopupMenu : public PopupMenu, public MenuNode {
 public:
  explicit LinuxPopupMenu(std::shared_ptr<MenuHub> hub) : MenuNode(Kind::Root, 0, "", true, std::move(hub)) {}
  bool append(std::shared_ptr<MenuElement> element) override { return MenuNode::append(std::move(element)); }
};

class LinuxMenuFacility : public MenuFacility {
 public:
  LinuxMenuFacility();

  std::shared_ptr<PopupMenu> create_menu() override;
  std::shared_ptr<Submenu> create_submenu(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuItem> create_item(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuElement> create_separator() override;

  // The handler that receives the native id of a chosen item.
  void set_activation_handler(std::function<void(std::string)> handler);

  // Sends the changes that the last handler call made to the exported menu, if any.
  void flush();

  const std::shared_ptr<MenuHub>& hub() const { return hub_; }

 private:
  std::shared_ptr<MenuHub> hub_;
};

// A label as dbusmenu hosts read it: they take "_" as a mnemonic mark, so each is doubled.
std::string menu_label(std::string_view text);

// The com.canonical.dbusmenu object at path, showing the menu attached last (an empty one
// at first). Layout revisions start at 1; each attached menu and each element appended to
// the shown menu gives a new revision and a LayoutUpdated signal, while text and enabled
// changes go out as one ItemsPropertiesUpdated per flush.
class MenuExport {
 public:
  // Throws sdbus::Error when the object cannot be registered.
  MenuExport(sdbus::IConnection& connection, std::string path, std::shared_ptr<MenuHub> hub);
  ~MenuExport();
  MenuExport(const MenuExport&) = delete;
  MenuExport& operator=(const MenuExport&) = delete;

  // Shows menu from now on (a menu of another facility shows as empty).
  void attach(std::shared_ptr<PopupMenu> menu);
  // Sends what changed since the last flush; never throws.
  void flush();

  // Called by the nodes through the hub.
  void node_changed(const MenuNode& node);
  void node_appended(const MenuNode& parent);

 private:
  struct Placement {
    MenuNode* node;
    MenuNode* parent;
  };
  void reindex();
  void index_children(MenuNode& parent);
  void new_layout();
  const Placement& placement_of(std::int32_t id) const;
  // Reports a "clicked" item to the activation handler when it can be chosen.
  void clicked(std::int32_t id) const;
  void register_interface();

  std::shared_ptr<MenuHub> hub_;
  std::shared_ptr<LinuxPopupMenu> empty_;
  std::shared_ptr<LinuxPopupMenu> root_;
  std::map<std::int32_t, Placement> index_;
  std::uint32_t revision_ = 1;
  bool layout_changed_ = false;
  std::set<std::int32_t> changed_;
  std::unique_ptr<sdbus::IObject> object_;
};

}  // namespace quill::linux
