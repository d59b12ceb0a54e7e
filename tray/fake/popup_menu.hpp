#pragma once
// A headless popup-menu facility: menus are plain trees a test can read, click and break.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tray/platform.hpp"

namespace quill::fake {

// Shared by the facility and every element it made: counts and the failure settings.
struct MenuLedger {
  int menus_alive = 0;
  int submenus_alive = 0;
  int items_alive = 0;
  int separators_alive = 0;
  int menus_created = 0;
  int items_created = 0;
  // append calls so far, failed ones included.
  int appends = 0;
  // The next native id; ids are never reused.
  std::uint64_t next_native_id = 1;

  // The append call with this number (counting from 1) fails.
  std::optional<int> fail_append_number;
  // Appends of items and submenus with one of these texts fail.
  std::set<std::string> fail_appends_of;
  // Appends of separators fail.
  bool fail_separator_appends = false;
};

class FakeItem : public MenuItem {
 public:
  FakeItem(std::shared_ptr<MenuLedger> ledger, std::string_view text, bool enabled);
  ~FakeItem() override;
  std::string native_id() const override { return native_id_; }
  void set_text(std::string_view text) override;
  void set_enabled(bool enabled) override;

  std::string text;
  bool enabled;
  // set_text and set_enabled calls since creation.
  int updates = 0;

 private:
  std::shared_ptr<MenuLedger> ledger_;
  std::string native_id_;
};

class FakeSeparator : public MenuElement {
 public:
  explicit FakeSeparator(std::shared_ptr<MenuLedger> ledger);
  ~FakeSeparator() override;

 private:
  std::shared_ptr<MenuLedger> ledger_;
};

class FakeSubmenu : public Submenu {
 public:
  FakeSubmenu(std::shared_ptr<MenuLedger> ledger, std::string_view text, bool enabled);
  ~FakeSubmenu() override;
  bool append(std::shared_ptr<MenuElement> element) override;
  void set_text(std::string_view text) override;
  void set_enabled(bool enabled) override;

  std::string text;
  bool enabled;
  int updates = 0;
  std::vector<std::shared_ptr<MenuElement>> children;

 private:
  std::shared_ptr<MenuLedger> ledger_;
};

class FakePopupMenu : public PopupMenu {
 public:
  explicit FakePopupMenu(std::shared_ptr<MenuLedger> ledger);
  ~FakePopupMenu() override;
  bool append(std::shared_ptr<MenuElement> element) override;

  std::vector<std::shared_ptr<MenuElement>> children;

 private:
  std::shared_ptr<MenuLedger> ledger_;
};

class FakeMenuFacility : public MenuFacility {
 public:
  std::shared_ptr<PopupMenu> create_menu() override;
  std::shared_ptr<Submenu> create_submenu(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuItem> create_item(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuElement> create_separator() override;

  MenuLedger& ledger() { return *ledger_; }

 private:
  std::shared_ptr<MenuLedger> ledger_ = std::make_shared<MenuLedger>();
};

// A menu as lines, one per element in display order: "item <native id> <text>",
// "submenu <text>", "separator"; " (disabled)" after a disabled one, and children indented
// by two spaces.
std::vector<std::string> render_menu(const PopupMenu& menu);

// The normal item with this native id and whether the user can choose it: it is enabled
// and every submenu on the way to it is enabled. Nothing when no such item is in the menu.
struct FoundItem {
  FakeItem* item;
  bool choosable;
};
std::optional<FoundItem> find_item_by_native_id(const PopupMenu& menu, std::string_view native_id);
// The same for the first normal item, in display order, whose text is exactly text.
std::optional<FoundItem> find_item_by_text(const PopupMenu& menu, std::string_view text);

}  // namespace quill::fake
