// The Win32 facilities on their own: event loop and proxy, popup menus, notification icon.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tray/win32/event_loop.hpp"
#include "tray/win32/icon_image.hpp"
#include "tray/win32/notify_icon.hpp"
#include "tray/win32/popup_menu.hpp"

namespace quill::win32 {
namespace {

// Records what the loop hands it and stops after a given message count.
class Recorder : public LoopHandler {
 public:
  Recorder(EventLoop& loop, std::size_t stop_after) : loop_(loop), stop_after_(stop_after) {}
  void on_loop_start(StartCause cause) override {
    if (cause == StartCause::Initial) ++initial_starts;
  }
  void handle_message(LoopMessage message) override {
    if (auto* event = std::get_if<MenuEvent>(&message)) ids.push_back(event->native_id);
    if (ids.size() == stop_after_ || std::holds_alternative<InputClosed>(message)) loop_.request_exit();
  }
  std::vector<std::string> ids;
  int initial_starts = 0;

 private:
  EventLoop& loop_;
  std::size_t stop_after_;
};

std::unique_ptr<EventLoop> make_loop() {
  auto created = Win32EventLoop::create();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<EventLoop>>(created));
  return std::move(std::get<std::unique_ptr<EventLoop>>(created));
}

TEST(Win32EventLoop, DeliversMessagesFromAnotherThreadInOrder) {
  auto loop = make_loop();
  LoopProxy proxy = loop->create_proxy();
  // Some are queued before the loop runs, the rest while it runs.
  proxy.send(MenuEvent{"0"});
  std::thread sender([proxy] {
    for (int i = 1; i < 5000; ++i) proxy.send(MenuEvent{std::to_string(i)});
  });
  Recorder recorder(*loop, 5000);
  EXPECT_TRUE(loop->run(recorder));
  sender.join();
  EXPECT_EQ(recorder.initial_starts, 1);
  ASSERT_EQ(recorder.ids.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(recorder.ids[i], std::to_string(i));
}

TEST(Win32EventLoop, ASendAfterTheLoopEndedHandsTheMessageBack) {
  auto loop = make_loop();
  LoopProxy proxy = loop->create_proxy();
  proxy.send(InputClosed{});
  Recorder recorder(*loop, 0);
  EXPECT_TRUE(loop->run(recorder));
  std::optional<LoopMessage> back = proxy.send(MenuEvent{"late"});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<MenuEvent>(*back).native_id, "late");
  loop.reset();
  EXPECT_TRUE(proxy.send(MenuEvent{"later"}).has_value());
}

struct CutCase {
  std::wstring text;
  std::size_t expected_units;
};

TEST(CutUtf16, NeverSplitsASurrogatePair) {
  const std::wstring face = L"\U0001F600";
  const CutCase cases[] = {
      {std::wstring(127, L'a'), 127},
      {std::wstring(128, L'a'), 127},
      {std::wstring(126, L'a') + face, 126},  // the pair would straddle the end
      {std::wstring(125, L'a') + face + L"b", 127},
      {L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_utf16(c.text, TOOLTIP_UNITS).size(), c.expected_units);
}

std::wstring menu_text(HMENU menu, UINT position) {
  wchar_t buffer[128] = {};
  ::GetMenuStringW(menu, position, buffer, 128, MF_BYPOSITION);
  return buffer;
}

UINT menu_state(HMENU menu, UINT position) { return ::GetMenuState(menu, position, MF_BYPOSITION); }

TEST(Win32Menus, ItemsGetFreshIdsAndFollowTextAndEnabledChanges) {
  Win32MenuFacility facility;
  auto menu = std::dynamic_pointer_cast<Win32PopupMenu>(facility.create_menu());
  auto first = facility.create_item("Open &logs", true);
  auto second = facility.create_item("Second", false);
  EXPECT_NE(first->native_id(), second->native_id());
  EXPECT_NE(first->native_id(), "0");
  EXPECT_GT(std::stoul(second->native_id()), std::stoul(first->native_id()));

  auto sub = facility.create_submenu("More \xc3\xa9", true);
  auto child = facility.create_item("Child", true);
  ASSERT_TRUE(sub->append(child));
  ASSERT_TRUE(sub->append(facility.create_separator()));
  ASSERT_TRUE(menu->append(first));
  ASSERT_TRUE(menu->append(facility.create_separator()));
  ASSERT_TRUE(menu->append(sub));
  ASSERT_TRUE(menu->append(second));
  EXPECT_FALSE(menu->append(first)) << "an item sits in one menu only";

  HMENU h = menu->handle();
  ASSERT_EQ(::GetMenuItemCount(h), 4);
  EXPECT_EQ(menu_text(h, 0), L"Open &logs");
  EXPECT_TRUE(menu_state(h, 1) & MF_SEPARATOR);
  EXPECT_EQ(menu_text(h, 2), L"More \u00e9");
  EXPECT_TRUE(menu_state(h, 3) & MF_GRAYED);

  first->set_text("Renamed");
  second->set_enabled(true);
  sub->set_text("Other");
  sub->set_enabled(false);
  child->set_text("Child 2");
  EXPECT_EQ(menu_text(h, 0), L"Renamed");
  EXPECT_FALSE(menu_state(h, 3) & MF_GRAYED);
  EXPECT_EQ(menu_text(h, 2), L"Other");
  EXPECT_TRUE(menu_state(h, 2) & MF_GRAYED);
  EXPECT_EQ(menu_text(::GetSubMenu(h, 2), 0), L"Child 2");
}

TEST(Win32Menus, ItemsOutliveTheirMenuSafely) {
  Win32MenuFacility facility;
  std::shared_ptr<MenuItem> kept;
  std::shared_ptr<Submenu> kept_sub;
  {
    auto menu = facility.create_menu();
    kept = facility.create_item("Item", true);
    kept_sub = facility.create_submenu("Sub", true);
    ASSERT_TRUE(kept_sub->append(facility.create_item("Child", true)));
    ASSERT_TRUE(menu->append(kept));
    ASSERT_TRUE(menu->append(kept_sub));
  }
  // The menu is gone: changing what the tables still hold must do no harm.
  kept->set_text("after");
  kept->set_enabled(false);
  kept_sub->set_text("after");
  kept_sub->set_enabled(false);
  SUCCEED();
}

TEST(Win32Menus, ActivationReportsTheNativeIdAndNeverZero) {
  Win32MenuFacility facility;
  std::vector<std::string> reported;
  facility.set_activation_handler([&](std::string id) { reported.push_back(std::move(id)); });
  auto item = facility.create_item("x", true);
  facility.activate(0);
  facility.activate(static_cast<UINT>(std::stoul(item->native_id())));
  EXPECT_EQ(reported, std::vector<std::string>{item->native_id()});
}

// Ids stay within 16 bits: after 65,535 they wrap round to 1 and skip the ids of items
// that still live.
TEST(Win32Menus, IdsWrapRoundWithinSixteenBitsPastLiveItems) {
  Win32MenuFacility facility;
  std::vector<std::string> reported;
  facility.set_activation_handler([&](std::string id) { reported.push_back(std::move(id)); });
  auto menu = std::dynamic_pointer_cast<Win32PopupMenu>(facility.create_menu());
  auto live = facility.create_item("live", true);
  ASSERT_EQ(live->native_id(), "1");
  ASSERT_TRUE(menu->append(live));
  for (int i = 2; i <= 65535; ++i) ASSERT_EQ(facility.create_item("gone", true)->native_id(), std::to_string(i));
  auto wrapped = facility.create_item("wrapped", true);
  EXPECT_EQ(wrapped->native_id(), "2") << "1 is still held by the live item";
  ASSERT_TRUE(menu->append(wrapped));
  EXPECT_EQ(::GetMenuItemID(menu->handle(), 1), 2u);
  facility.activate(2);
  EXPECT_EQ(reported, std::vector<std::string>{"2"});
}

TEST(Win32Icon, IsCreatedChangedAndRemoved) {
  Win32MenuFacility menus;
  Win32IconFacility icons(menus);
  std::vector<std::uint8_t> pixels(32 * 32 * 4, 255);
  auto image = icons.make_image(pixels, 32, 32);
  ASSERT_TRUE(std::holds_alternative<IconImagePtr>(image));
  auto icon = icons.create_icon("Quillmere", std::get<IconImagePtr>(image), ClickSettings{});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TrayIcon>>(icon))
      << std::get<PlatformError>(icon).description;
  auto& tray = std::get<std::unique_ptr<TrayIcon>>(icon);
  EXPECT_TRUE(tray->set_tooltip(std::string(300, 'x')));
  EXPECT_TRUE(tray->set_image(std::get<IconImagePtr>(icons.make_image(pixels, 32, 32))));
  tray->attach_menu(menus.create_menu());
  tray.reset();
}

// The same tooltip or the same image again costs no call to the shell.
TEST(Win32Icon, CallsTheShellOnlyForAChange) {
  Win32MenuFacility menus;
  Win32IconFacility icons(menus);
  std::vector<std::uint8_t> pixels(32 * 32 * 4, 255);
  IconImagePtr first = std::get<IconImagePtr>(icons.make_image(pixels, 32, 32));
  IconImagePtr second = std::get<IconImagePtr>(icons.make_image(pixels, 32, 32));
  auto created = icons.create_icon("Quillmere", first, ClickSettings{});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TrayIcon>>(created));
  auto& tray = std::get<std::unique_ptr<TrayIcon>>(created);

  struct Step {
    const char* what;
    std::function<bool()> call;
    std::size_t shell_calls;
  };
  const Step steps[] = {
      {"tooltip as created", [&] { return tray->set_tooltip("Quillmere"); }, 0},
      {"new tooltip", [&] { return tray->set_tooltip("one"); }, 1},
      {"same tooltip", [&] { return tray->set_tooltip("one"); }, 0},
      {"image as created", [&] { return tray->set_image(first); }, 0},
      {"new image", [&] { return tray->set_image(second); }, 1},
      {"same image", [&] { return tray->set_image(second); }, 0},
      {"back to the first", [&] { return tray->set_image(first); }, 1},
      {"long tooltip", [&] { return tray->set_tooltip(std::string(300, 'x')); }, 1},
      {"same once cut to 127", [&] { return tray->set_tooltip(std::string(200, 'x')); }, 0},
  };
  for (const Step& step : steps) {
    std::size_t before = shell_notify_calls();
    EXPECT_TRUE(step.call()) << step.what;
    EXPECT_EQ(shell_notify_calls() - before, step.shell_calls) << step.what;
  }
}

}  // namespace
}  // namespace quill::win32
