#include "tray/fake/notify_icon.hpp"

#include <utility>

namespace quill::fake {
namespace {

class FakeTrayIcon : public TrayIcon {
 public:
  FakeTrayIcon(std::shared_ptr<IconRecord> record, std::shared_ptr<Journal> journal)
      : record_(std::move(record)), journal_(std::move(journal)) {}

  ~FakeTrayIcon() override {
    record_->removed = true;
    journal_->push_back("icon removed");
    // The attached menu goes with the icon.
  }

  void set_tooltip(std::string_view text) override {
    record_->tooltips.emplace_back(text);
    journal_->push_back("tooltip set");
  }

  void set_image(IconImagePtr image) override {
    record_->images.push_back(std::move(image));
    journal_->push_back("image set");
  }

  void attach_menu(std::shared_ptr<PopupMenu> menu) override {
    record_->attached_menu = menu;
    ++record_->menus_attached;
    menu_ = std::move(menu);
    journal_->push_back("menu attached");
  }

 private:
  std::shared_ptr<IconRecord> record_;
  std::shared_ptr<Journal> journal_;
  std::shared_ptr<PopupMenu> menu_;
};

}  // namespace

FakeIconFacility::FakeIconFacility(std::shared_ptr<Journal> journal)
    : journal_(journal ? std::move(journal) : std::make_shared<Journal>()) {}

Result<IconImagePtr> FakeIconFacility::make_image(std::vector<std::uint8_t> rgba, int width, int height) {
  if (failures_->make_image) return *failures_->make_image;
  auto image = std::make_shared<FakeImage>();
  image->rgba = std::move(rgba);
  image->width = width;
  image->height = height;
  ++images_made;
  return IconImagePtr(std::move(image));
}

Result<std::unique_ptr<TrayIcon>> FakeIconFacility::create_icon(std::string_view tooltip, IconImagePtr image) {
  if (failures_->create_icon) return *failures_->create_icon;
  auto record = std::make_shared<IconRecord>();
  record->created_tooltip = std::string(tooltip);
  record->created_image = std::move(image);
  icons.push_back(record);
  journal_->push_back("icon created");
  return std::unique_ptr<TrayIcon>(std::make_unique<FakeTrayIcon>(std::move(record), journal_));
}

IconRecord* FakeIconFacility::live_icon() {
  if (icons.empty() || icons.back()->removed) return nullptr;
  return icons.back().get();
}

}  // namespace quill::fake
