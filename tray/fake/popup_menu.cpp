#include "tray/fake/popup_menu.hpp"

#include <functional>
#include <utility>

namespace quill::fake {
namespace {

// Decides whether an append fails, counting it either way.
bool append_fails(MenuLedger& ledger, const MenuElement& element) {
  ++ledger.appends;
  if (ledger.fail_append_number && *ledger.fail_append_number == ledger.appends) return true;
  if (auto* item = dynamic_cast<const FakeItem*>(&element)) return ledger.fail_appends_of.count(item->text) != 0;
  if (auto* submenu = dynamic_cast<const FakeSubmenu*>(&element)) {
    return ledger.fail_appends_of.count(submenu->text) != 0;
  }
  return ledger.fail_separator_appends;
}

using Elements = std::vector<std::shared_ptr<MenuElement>>;

// Adds the lines of elements, indented by indent.
void render(const Elements& elements, const std::string& indent, std::vector<std::string>& lines) {
  for (const auto& element : elements) {
    if (auto* item = dynamic_cast<const FakeItem*>(element.get())) {
      lines.push_back(indent + "item " + item->native_id() + " " + item->text + (item->enabled ? "" : " (disabled)"));
    } else if (auto* submenu = dynamic_cast<const FakeSubmenu*>(element.get())) {
      lines.push_back(indent + "submenu " + submenu->text + (submenu->enabled ? "" : " (disabled)"));
      render(submenu->children, indent + "  ", lines);
    } else {
      lines.push_back(indent + "separator");
    }
  }
}

// The first normal item that fits, with whether every submenu on the way is enabled.
std::optional<FoundItem> find_item(const Elements& elements, bool path_enabled,
                                   const std::function<bool(const FakeItem&)>& fits) {
  for (const auto& element : elements) {
    if (auto* item = dynamic_cast<FakeItem*>(element.get())) {
      if (fits(*item)) return FoundItem{item, path_enabled && item->enabled};
    } else if (auto* submenu = dynamic_cast<const FakeSubmenu*>(element.get())) {
      if (auto found = find_item(submenu->children, path_enabled && submenu->enabled, fits)) return found;
    }
  }
  return std::nullopt;
}

// The children of a menu made by this facility; none for any other menu.
const Elements& children_of(const PopupMenu& menu) {
  static const Elements none;
  auto* fake = dynamic_cast<const FakePopupMenu*>(&menu);
  return fake != nullptr ? fake->children : none;
}

}  // namespace

FakeItem::FakeItem(std::shared_ptr<MenuLedger> ledger, std::string_view text, bool enabled)
    : text(text), enabled(enabled), ledger_(std::move(ledger)), native_id_(std::to_string(ledger_->next_native_id++)) {
  ++ledger_->items_alive;
  ++ledger_->items_created;
}

FakeItem::~FakeItem() { --ledger_->items_alive; }

void FakeItem::set_text(std::string_view new_text) {
  text = std::string(new_text);
  ++updates;
}

void FakeItem::set_enabled(bool new_enabled) {
  enabled = new_enabled;
  ++updates;
}

FakeSeparator::FakeSeparator(std::shared_ptr<MenuLedger> ledger) : ledger_(std::move(ledger)) {
  ++ledger_->separators_alive;
}

FakeSeparator::~FakeSeparator() { --ledger_->separators_alive; }

FakeSubmenu::FakeSubmenu(std::shared_ptr<MenuLedger> ledger, std::string_view text, bool enabled)
    : text(text), enabled(enabled), ledger_(std::move(ledger)) {
  ++ledger_->submenus_alive;
}

FakeSubmenu::~FakeSubmenu() { --ledger_->submenus_alive; }

bool FakeSubmenu::append(std::shared_ptr<MenuElement> element) {
  if (!element || append_fails(*ledger_, *element)) return false;
  children.push_back(std::move(element));
  return true;
}

void FakeSubmenu::set_text(std::string_view new_text) {
  text = std::string(new_text);
  ++updates;
}

void FakeSubmenu::set_enabled(bool new_enabled) {
  enabled = new_enabled;
  ++updates;
}

FakePopupMenu::FakePopupMenu(std::shared_ptr<MenuLedger> ledger) : ledger_(std::move(ledger)) {
  ++ledger_->menus_alive;
  ++ledger_->menus_created;
}

FakePopupMenu::~FakePopupMenu() { --ledger_->menus_alive; }

bool FakePopupMenu::append(std::shared_ptr<MenuElement> element) {
  if (!element || append_fails(*ledger_, *element)) return false;
  children.push_back(std::move(element));
  return true;
}

std::shared_ptr<PopupMenu> FakeMenuFacility::create_menu() { return std::make_shared<FakePopupMenu>(ledger_); }

std::shared_ptr<Submenu> FakeMenuFacility::create_submenu(std::string_view text, bool enabled) {
  return std::make_shared<FakeSubmenu>(ledger_, text, enabled);
}

std::shared_ptr<MenuItem> FakeMenuFacility::create_item(std::string_view text, bool enabled) {
  return std::make_shared<FakeItem>(ledger_, text, enabled);
}

std::shared_ptr<MenuElement> FakeMenuFacility::create_separator() { return std::make_shared<FakeSeparator>(ledger_); }

std::vector<std::string> render_menu(const PopupMenu& menu) {
  std::vector<std::string> lines;
  render(children_of(menu), "", lines);
  return lines;
}

std::optional<FoundItem> find_item_by_native_id(const PopupMenu& menu, std::string_view native_id) {
  return find_item(children_of(menu), true, [&](const FakeItem& item) { return item.native_id() == native_id; });
}

std::optional<FoundItem> find_item_by_text(const PopupMenu& menu, std::string_view text) {
  return find_item(children_of(menu), true, [&](const FakeItem& item) { return item.text == text; });
}

}  // namespace quill::fake
