#include "tray/fake/fake_platform.hpp"

#include <algorithm>
#include <cstring>

namespace quill::fake {
namespace {

class FakeGuard : public InstanceGuard {
 public:
  FakeGuard(std::shared_ptr<std::set<std::string>> held, std::string name)
      : held_(std::move(held)), name_(std::move(name)) {
    held_->insert(name_);
  }
  ~FakeGuard() override { held_->erase(name_); }

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string name_;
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
FakePlatform::~FakePlatform() = default;

GuardOutcome FakePlatform::acquire_instance_guard(std::string_view name) {
  if (guard_failure) return *guard_failure;
  std::string key(name);
  if (held_elsewhere.count(key) != 0 || held->count(key) != 0) return GuardDuplicate{};
  return GuardTaken{std::make_unique<FakeGuard>(held, key)};
}

Result<std::unique_ptr<EventLoop>> FakePlatform::create_event_loop() {
  return PlatformError{"the fake has no event loop yet"};
}

IconFacility& FakePlatform::icons() { std::abort(); }
MenuFacility& FakePlatform::menus() { std::abort(); }

void FakePlatform::set_menu_activation_handler(std::function<void(std::string)> handler) {
  activation_handler = std::move(handler);
}

std::optional<PlatformError> FakePlatform::spawn_thread(std::function<void()> body) {
  body();
  return std::nullopt;
}

}  // namespace quill::fake
