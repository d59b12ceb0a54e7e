#pragma once
// The popup-menu facility on Win32 menus.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/win32/handles.hpp"
#include "tray/menu_ids.hpp"
#include "tray/platform.hpp"

namespace quill::win32 {

// A menu handle with the elements appended to it. Submenus appended to it are detached
// before it is destroyed, so each HMENU is destroyed exactly once, by its own owner.
class MenuList {
 public:
  MenuList();
  ~MenuList();
  MenuList(const MenuList&) = delete;
  MenuList& operator=(const MenuList&) = delete;

  bool valid() const { return static_cast<bool>(menu_); }
  HMENU handle() const { return menu_.get(); }
  bool append(std::shared_ptr<MenuElement> element);

 private:
  unique_hmenu menu_;
  std::vector<std::shared_ptr<MenuElement>> elements_;
};

class Win32PopupMenu : public PopupMenu {
 public:
  bool append(std::shared_ptr<MenuElement> element) override { return list_.append(std::move(element)); }
  HMENU handle() const { return list_.handle(); }

 private:
  MenuList list_;
};

class Win32MenuFacility : public MenuFacility {
 public:
  std::shared_ptr<PopupMenu> create_menu() override;
  std::shared_ptr<Submenu> create_submenu(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuItem> create_item(std::string_view text, bool enabled) override;
  std::shared_ptr<MenuElement> create_separator() override;

  // The handler that receives the native id of a chosen item.
  void set_activation_handler(std::function<void(std::string)> handler) { handler_ = std::move(handler); }

  // Reports a command id that TrackPopupMenu returned; 0 (cancelled) reports nothing.
  void activate(UINT command) const;

 private:
  std::function<void(std::string)> handler_;
  // Command ids of items, within 16 bits; each item holds its id while it lives.
  std::shared_ptr<MenuIdPool> ids_ = std::make_shared<MenuIdPool>();
};

}  // namespace quill::win32
