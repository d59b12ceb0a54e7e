// The Linux platform's pieces that need no bus: the guard file, the icon pixels, the menu
// ids, and the event loop with its wake-up descriptor.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tray/linux/event_loop.hpp"
#include "tray/linux/icon_image.hpp"
#include "tray/linux/instance_guard.hpp"
#include "tray/linux/popup_menu.hpp"
#include "tray/linux/session_bus.hpp"

namespace quill::linux {
namespace {

struct GuardNameCase {
  std::string name;
  std::optional<std::string> file;
};

TEST(GuardFileName, KeepsOnlyPlainFileNames) {
  const std::string id(64, 'a');
  const std::vector<GuardNameCase> cases{
      {"Local\\Quillmere.Tray." + id, "Quillmere.Tray." + id + ".lock"},
      {"Quillmere.Tray." + id, "Quillmere.Tray." + id + ".lock"},
      {"Local\\", std::nullopt},
      {"", std::nullopt},
      {"Local\\..", std::nullopt},
      {"Local\\.hidden", std::nullopt},
      {"Local\\a/b", std::nullopt},
      {"Local\\a\\b", std::nullopt},
      {"Local\\a b", std::nullopt},
      {std::string("Local\\a\0b", 9), std::nullopt},
      {"Local\\" + std::string(201, 'a'), std::nullopt},
  };
  for (const GuardNameCase& c : cases) EXPECT_EQ(guard_file_name(c.name), c.file) << c.name;
}

// Points XDG_RUNTIME_DIR at a fresh folder for one test.
class GuardFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quill-guard-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old != nullptr) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (old_) {
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  std::optional<std::string> old_;
};

TEST_F(GuardFolderTest, IsHeldUntilItsOwnerLetsGo) {
  const std::string name = "Local\\Quillmere.Tray." + std::string(64, 'b');
  GuardOutcome first = acquire_file_guard(name);
  ASSERT_TRUE(std::holds_alternative<GuardTaken>(first));
  // flock belongs to the open file: a second open of the same file meets the lock, as a
  // second process would.
  EXPECT_TRUE(std::holds_alternative<GuardDuplicate>(acquire_file_guard(name)));
  EXPECT_TRUE(std::holds_alternative<GuardTaken>(acquire_file_guard("Local\\Quillmere.Tray.other")));
  first = GuardDuplicate{};
  EXPECT_TRUE(std::holds_alternative<GuardTaken>(acquire_file_guard(name)));
}

TEST_F(GuardFolderTest, FailsWithTheSystemsErrorText) {
  ::setenv("XDG_RUNTIME_DIR", (folder_ + "/missing").c_str(), 1);
  GuardOutcome outcome = acquire_file_guard("Local\\Quillmere.Tray.x");
  ASSERT_TRUE(std::holds_alternative<GuardFailed>(outcome));
  EXPECT_EQ(std::get<GuardFailed>(outcome).code, 2u);
  EXPECT_EQ(std::get<GuardFailed>(outcome).text, "No such file or directory");

  outcome = acquire_file_guard("Local\\../x");
  ASSERT_TRUE(std::holds_alternative<GuardFailed>(outcome));
  EXPECT_EQ(std::get<GuardFailed>(outcome).text, "Invalid argument");
}

TEST(IconImage, IsArgbInNetworkByteOrder) {
  std::vector<std::uint8_t> rgba(32 * 32 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i);
  auto made = make_icon_image(rgba, 32, 32);
  ASSERT_TRUE(std::holds_alternative<IconImagePtr>(made));
  auto* image = dynamic_cast<const LinuxIconImage*>(std::get<IconImagePtr>(made).get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 32);
  EXPECT_EQ(image->height(), 32);
  const auto& argb = image->argb();
  ASSERT_EQ(argb.size(), rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(argb[i], rgba[i + 3]);
    ASSERT_EQ(argb[i + 1], rgba[i]);
    ASSERT_EQ(argb[i + 2], rgba[i + 1]);
    ASSERT_EQ(argb[i + 3], rgba[i + 2]);
  }
  EXPECT_TRUE(std::holds_alternative<PlatformError>(make_icon_image(rgba, 32, 31)));
  EXPECT_TRUE(std::holds_alternative<PlatformError>(make_icon_image({}, 0, 0)));
}

TEST(MenuLabel, DoublesEveryUnderscore) {
  EXPECT_EQ(menu_label("Open_logs"), "Open__logs");
  EXPECT_EQ(menu_label("__"), "____");
  EXPECT_EQ(menu_label("plain \xc3\xa9"), "plain \xc3\xa9");
}

TEST(MenuIds, AreUniqueNeverZeroAndRunOutIntoFailedAppends) {
  LinuxMenuFacility menus;
  auto menu = menus.create_menu();
  auto first = menus.create_item("a", true);
  auto second = menus.create_separator();
  EXPECT_EQ(first->native_id(), "1");
  EXPECT_TRUE(menu->append(first));
  EXPECT_TRUE(menu->append(second));
  EXPECT_FALSE(menu->append(first)) << "an element stands in one place only";

  // The last id is given once; after it every new element fails to append, so the core
  // keeps the menu it has rather than reusing an id a host may still hold.
  menus.hub()->last_id = std::numeric_limits<std::int32_t>::max() - 1;
  auto last = menus.create_item("last", true);
  EXPECT_EQ(last->native_id(), std::to_string(std::numeric_limits<std::int32_t>::max()));
  EXPECT_TRUE(menu->append(last));
  auto spent = menus.create_item("spent", true);
  EXPECT_FALSE(menu->append(spent));
  EXPECT_FALSE(menus.create_submenu("s", true)->append(menus.create_item("c", true)));
}

// Records what the loop hands over and stops after a given number of messages.
class Recorder : public LoopHandler {
 public:
  Recorder(std::size_t stop_after) : stop_after_(stop_after) {}
  void on_loop_start() override {
    ++starts;
    messages_before_start = ids.size();
  }
  void handle_message(LoopMessage message) override {
    if (auto* event = std::get_if<MenuEvent>(&message)) ids.push_back(event->native_id);
    if (ids.size() == stop_after_) loop->request_exit();
  }

  EventLoop* loop = nullptr;
  int starts = 0;
  std::size_t messages_before_start = 0;
  std::vector<std::string> ids;

 private:
  std::size_t stop_after_;
};

TEST(EventLoop, DeliversMessagesFromOtherThreadsInOrderUntilExit) {
  SessionBus bus;  // never connected: the loop waits on its wake-up descriptor alone
  std::size_t flushes = 0;
  auto created = LinuxEventLoop::create(bus, [&] { ++flushes; });
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<EventLoop>>(created));
  auto loop = std::move(std::get<std::unique_ptr<EventLoop>>(created));
  LoopProxy proxy = loop->create_proxy();
  ASSERT_EQ(proxy.send(MenuEvent{"0"}), std::nullopt) << "queued before the loop runs";

  constexpr int COUNT = 2000;
  Recorder recorder(COUNT + 1);
  recorder.loop = loop.get();
  std::thread sender([proxy] {
    for (int i = 1; i <= COUNT; ++i) (void)proxy.send(MenuEvent{std::to_string(i)});
  });
  EXPECT_TRUE(loop->run(recorder));
  sender.join();

  ASSERT_EQ(recorder.ids.size(), COUNT + 1u);
  for (int i = 0; i <= COUNT; ++i) ASSERT_EQ(recorder.ids[i], std::to_string(i));
  EXPECT_EQ(recorder.starts, 1) << "once, however often the loop wakes";
  EXPECT_EQ(recorder.messages_before_start, 0u);
  EXPECT_EQ(flushes, COUNT + 2u) << "after the start and after each message";

  loop.reset();
  EXPECT_NE(proxy.send(MenuEvent{"late"}), std::nullopt) << "a loop that is gone hands the message back";
}

}  // namespace
}  // namespace quill::linux
