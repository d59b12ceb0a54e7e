#include "tray/fake/platform.hpp"

#include <algorithm>
#include <cstring>

namespace quill::fake {
namespace {

class FakeGuard : public InstanceGuard {
 public:
  FakeGuard(std::shared_ptr<std::set<std::string>> held, std::string name, std::shared_ptr<Journal> journal)
      : held_(std::move(held)), name_(std::move(name)), journal_(std::move(journal)) {
    held_->insert(name_);
  }
  ~FakeGuard() override {
    held_->erase(name_);
    journal_->push_back("guard released");
  }

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string name_;
  std::shared_ptr<Journal> journal_;
};

}  // namespace

StringInput::StringInput(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

InputStream::ReadResult StringInput::read(char* buffer, std::size_t capacity) {
  if (offset_ >= text_.size()) return {ReadStatus::End, 0};
  std::size_t n = std::min({capacity, piece_, text_.size() - offset_});
  std::memcpy(buffer, text_.data() + offset_, n);
  offset_ += n;
  return {ReadStatus::Data, n};
}

FakePlatform::FakePlatform() = default;
FakePlatform::~FakePlatform() {
  for (std::thread& thread : threads) thread.join();
}

GuardOutcome FakePlatform::acquire_instance_guard(std::string_view name) {
  if (guard_failure) return *guard_failure;
  std::string key(name);
  if (held_elsewhere.count(key) != 0 || held->count(key) != 0) return GuardDuplicate{};
  return GuardTaken{std::make_unique<FakeGuard>(held, key, journal)};
}

Result<std::unique_ptr<EventLoop>> FakePlatform::create_event_loop() {
  if (event_loop_failure) return *event_loop_failure;
  auto created = std::make_unique<FakeEventLoop>(loop_options, journal);
  loops.push_back(created->record);
  return std::unique_ptr<EventLoop>(std::move(created));
}

void FakePlatform::set_menu_activation_handler(std::function<void(std::string)> handler) {
  activation_handler = std::move(handler);
}

void FakePlatform::allow_set_foreground_window_any() {
  ++foreground_grants;
  journal->push_back("foreground granted");
}

std::optional<PlatformError> FakePlatform::spawn_thread(std::function<void()> body) {
  if (spawn_failure) return *spawn_failure;
  ++threads_spawned;
  if (real_threads) {
    threads.emplace_back(std::move(body));
  } else {
    body();
  }
  return std::nullopt;
}

namespace {

// Reports a found, choosable item to the activation handler.
bool choose(const std::optional<FoundItem>& found, const std::function<void(std::string)>& handler) {
  if (!found || !found->choosable) return false;
  if (handler) handler(found->item->native_id());
  return true;
}

}  // namespace

bool FakePlatform::click(std::string_view native_id) {
  IconRecord* icon = icon_facility.live_icon();
  std::shared_ptr<PopupMenu> menu = icon != nullptr ? icon->attached_menu.lock() : nullptr;
  if (!menu) return false;
  return choose(find_item_by_native_id(*menu, native_id), activation_handler);
}

bool FakePlatform::click_text(std::string_view text) {
  IconRecord* icon = icon_facility.live_icon();
  std::shared_ptr<PopupMenu> menu = icon != nullptr ? icon->attached_menu.lock() : nullptr;
  if (!menu) return false;
  return choose(find_item_by_text(*menu, text), activation_handler);
}

}  // namespace quill::fake
