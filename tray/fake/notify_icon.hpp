#pragma once
// A headless notification-area icon facility that records what is done to each icon.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tray/fake/journal.hpp"
#include "tray/platform.hpp"

namespace quill::fake {

// An image made by the fake facility: the pixels it was given, so a test can tell which
// status image it is.
struct FakeImage : IconImage {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// What happened to one icon; it outlives the icon so a test can look after its removal.
struct IconRecord {
  std::string created_tooltip;
  IconImagePtr created_image;
  // Every set_tooltip and set_image call.
  std::vector<std::string> tooltips;
  std::vector<IconImagePtr> images;
  // The menu attached now; the icon holds it, this only looks.
  std::weak_ptr<PopupMenu> attached_menu;
  int menus_attached = 0;
  bool removed = false;
};

// Which operations of the facility fail, and how.
struct IconFailures {
  std::optional<PlatformError> make_image;
  std::optional<PlatformError> create_icon;
};

class FakeIconFacility : public IconFacility {
 public:
  explicit FakeIconFacility(std::shared_ptr<Journal> journal);

  Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int width, int height) override;
  Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view tooltip, IconImagePtr image) override;

  // Settings that later calls obey, icons already made included.
  IconFailures& fail() { return *failures_; }

  // The icon made last, unless it has been removed.
  IconRecord* live_icon();

  // One record per icon made, oldest first.
  std::vector<std::shared_ptr<IconRecord>> icons;
  int images_made = 0;

 private:
  std::shared_ptr<Journal> journal_;
  std::shared_ptr<IconFailures> failures_ = std::make_shared<IconFailures>();
};

}  // namespace quill::fake
