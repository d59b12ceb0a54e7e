#include "tray/win32/popup_menu.hpp"

#include "common/win32/text.hpp"

namespace quill::win32 {
namespace {

// Something that sits in a parent menu and can be appended to one.
class Placeable {
 public:
  virtual ~Placeable() = default;
  virtual bool place_in(HMENU parent) = 0;
  virtual void detach() = 0;
};

// A piece of a label: its UTF-16 text and enabled state, remembered until it has a parent.
struct Label {
  std::wstring text;
  bool enabled;

  UINT flags() const { return enabled ? MF_ENABLED : MF_GRAYED; }
};

class Win32MenuItem final : public MenuItem, public Placeable {
 public:
  // Takes a command id from the pool for the item's life; without one (every id held) the
  // item cannot be placed in a menu.
  Win32MenuItem(std::shared_ptr<MenuIdPool> ids, std::string_view text, bool enabled)
      : ids_(std::move(ids)), command_(ids_->acquire().value_or(0)), label_{to_utf16_replacing(text), enabled} {}

  ~Win32MenuItem() override { ids_->release(command_); }

  std::string native_id() const override { return std::to_string(command_); }

  void set_text(std::string_view text) override {
    label_.text = to_utf16_replacing(text);
    if (parent_ == nullptr) return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = label_.text.data();
    ::SetMenuItemInfoW(parent_, command_, FALSE, &info);
  }

  void set_enabled(bool enabled) override {
    label_.enabled = enabled;
    if (parent_ != nullptr) ::EnableMenuItem(parent_, command_, MF_BYCOMMAND | label_.flags());
  }

  bool place_in(HMENU parent) override {
    if (parent_ != nullptr || command_ == 0 || !::AppendMenuW(parent, MF_STRING | label_.flags(), command_, label_.text.c_str()))
      return false;
    parent_ = parent;
    return true;
  }

  void detach() override { parent_ = nullptr; }

 private:
  std::shared_ptr<MenuIdPool> ids_;
  UINT command_;
  Label label_;
  HMENU parent_ = nullptr;
};

class Win32Submenu final : public Submenu, public Placeable {
 public:
  Win32Submenu(std::string_view text, bool enabled) : label_{to_utf16_replacing(text), enabled} {}

  bool append(std::shared_ptr<MenuElement> element) override { return list_.append(std::move(element)); }

  void set_text(std::string_view text) override {
    label_.text = to_utf16_replacing(text);
    int position = position_in_parent();
    if (position < 0) return;
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = label_.text.data();
    ::SetMenuItemInfoW(parent_, static_cast<UINT>(position), TRUE, &info);
  }

  void set_enabled(bool enabled) override {
    label_.enabled = enabled;
    int position = position_in_parent();
    if (position >= 0) ::EnableMenuItem(parent_, static_cast<UINT>(position), MF_BYPOSITION | label_.flags());
  }

  bool place_in(HMENU parent) override {
    if (parent_ != nullptr || !list_.valid() ||
        !::AppendMenuW(parent, MF_POPUP | MF_STRING | label_.flags(), reinterpret_cast<UINT_PTR>(list_.handle()),
                       label_.text.c_str()))
      return false;
    parent_ = parent;
    return true;
  }

  void detach() override {
    int position = position_in_parent();
    if (position >= 0) ::RemoveMenu(parent_, static_cast<UINT>(position), MF_BYPOSITION);
    parent_ = nullptr;
  }

 private:
  // Submenu entries have no command id of their own: find ours by its handle.
  int position_in_parent() const {
    if (parent_ == nullptr) return -1;
    int count = ::GetMenuItemCount(parent_);
    for (int i = 0; i < count; ++i) {
      if (::GetSubMenu(parent_, i) == list_.handle()) return i;
    }
    return -1;
  }

  MenuList list_;
  Label label_;
  HMENU parent_ = nullptr;
};

class Win32Separator final : public MenuElement, public Placeable {
 public:
  bool place_in(HMENU parent) override { return ::AppendMenuW(parent, MF_SEPARATOR, 0, nullptr) != FALSE; }
  void detach() override {}
};

}  // namespace

MenuList::MenuList() : menu_(::CreatePopupMenu()) {}

MenuList::~MenuList() {
  // Detach children first: destroying a menu would otherwise destroy its submenus too.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    if (auto* placeable = dynamic_cast<Placeable*>(it->get())) placeable->detach();
  }
  menu_.reset();
}

bool MenuList::append(std::shared_ptr<MenuElement> element) {
  auto* placeable = dynamic_cast<Placeable*>(element.get());
  if (!menu_ || placeable == nullptr || !placeable->place_in(menu_.get())) return false;
  elements_.push_back(std::move(element));
  return true;
}

std::shared_ptr<PopupMenu> Win32MenuFacility::create_menu() { return std::make_shared<Win32PopupMenu>(); }

std::shared_ptr<Submenu> Win32MenuFacility::create_submenu(std::string_view text, bool enabled) {
  return std::make_shared<Win32Submenu>(text, enabled);
}

std::shared_ptr<MenuItem> Win32MenuFacility::create_item(std::string_view text, bool enabled) {
  return std::make_shared<Win32MenuItem>(ids_, text, enabled);
}

std::shared_ptr<MenuElement> Win32MenuFacility::create_separator() { return std::make_shared<Win32Separator>(); }

void Win32MenuFacility::activate(UINT command) const {
  if (command != 0 && handler_) handler_(std::to_string(command));
}

}  // namespace quill::win32
