// The Win32 facilities on their own: event loop and proxy, popup menus, notification icon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/handles.hpp"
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
  void on_loop_start() override {
    ++starts;
    messages_before_start = ids.size();
  }
  void handle_message(LoopMessage message) override {
    if (auto* event = std::get_if<MenuEvent>(&message)) ids.push_back(event->native_id);
    if (ids.size() == stop_after_ || std::holds_alternative<InputClosed>(message)) loop_.request_exit();
  }
  std::vector<std::string> ids;
  int starts = 0;
  std::size_t messages_before_start = 0;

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
  EXPECT_EQ(recorder.starts, 1) << "once, however often the loop wakes";
  EXPECT_EQ(recorder.messages_before_start, 0u);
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

// ---- What the notification area holds, read back from the shell ----

// The id the tray gives its one icon.
constexpr UINT TRAY_ICON_ID = 1;

// Whether the shell holds an icon of this window and id: a modification that changes
// nothing succeeds only for an icon it holds.
bool shell_holds_icon(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = TRAY_ICON_ID;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The window of this process's tray icon: the hidden window the shell holds an icon of.
HWND our_icon_window() {
  struct Search {
    HWND found = nullptr;
  } search;
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        wchar_t class_name[64] = {};
        DWORD pid = 0;
        ::GetWindowThreadProcessId(window, &pid);
        ::GetClassNameW(window, class_name, 64);
        if (pid != ::GetCurrentProcessId() || std::wstring(class_name) != L"QuillmereTrayHiddenWindow") return TRUE;
        if (!shell_holds_icon(window)) return TRUE;
        reinterpret_cast<Search*>(context)->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Whether the shell still held the icon of a window when that window got WM_DESTROY. The
// shell drops the icons of a destroyed window by itself, so only this shows that the icon
// was deleted by its owner and not left behind.
class HeldAtDestroy {
 public:
  explicit HeldAtDestroy(HWND window) : hook_(::SetWindowsHookExW(WH_CALLWNDPROC, on_call, nullptr, ::GetCurrentThreadId())) {
    watched_ = window;
    held_.reset();
  }
  ~HeldAtDestroy() { ::UnhookWindowsHookEx(hook_); }
  HeldAtDestroy(const HeldAtDestroy&) = delete;
  HeldAtDestroy& operator=(const HeldAtDestroy&) = delete;

  // Nothing until the window got WM_DESTROY.
  std::optional<bool> held() const { return held_; }

 private:
  // Notes, as the watched window gets WM_DESTROY, whether the shell holds its icon.
  static LRESULT CALLBACK on_call(int code, WPARAM wparam, LPARAM lparam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && call->hwnd == watched_ && call->message == WM_DESTROY) held_ = shell_holds_icon(call->hwnd);
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline HWND watched_ = nullptr;
  static inline std::optional<bool> held_;
  HHOOK hook_;
};

// The screen's device context, and a memory one, released by their owners.
void release_screen_dc(HDC dc) { ::ReleaseDC(nullptr, dc); }
void delete_dc(HDC dc) { ::DeleteDC(dc); }
using screen_dc = unique_any<HDC, release_screen_dc>;
using memory_dc = unique_any<HDC, delete_dc>;

// Where an opaque colour shows on the screen: how many pixels, and the centre of their box.
struct ColourOnScreen {
  int pixels = 0;
  POINT centre{};
};

// Finds an opaque colour in a shot of the whole screen.
ColourOnScreen find_on_screen(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  ColourOnScreen found;
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  screen_dc screen{::GetDC(nullptr)};
  memory_dc memory{::CreateCompatibleDC(screen.get())};
  void* bits = nullptr;
  unique_hbitmap shot{::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
  if (!screen || !memory || !shot) return found;
  HGDIOBJ previous = ::SelectObject(memory.get(), shot.get());
  ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY);
  ::SelectObject(memory.get(), previous);

  const std::uint32_t wanted = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  LONG left = width, top = height, right = -1, bottom = -1;
  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((pixels[y * width + x] & 0xFFFFFF) != wanted) continue;
      ++found.pixels;
      left = std::min<LONG>(left, x), right = std::max<LONG>(right, x);
      top = std::min<LONG>(top, y), bottom = std::max<LONG>(bottom, y);
    }
  }
  found.centre = POINT{(left + right) / 2, (top + bottom) / 2};
  return found;
}

// Polls test every 100 ms until it holds or timeout_ms pass; gives its last result.
template <class Test>
bool eventually(Test test, DWORD timeout_ms = 5000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  while (!test()) {
    if (::GetTickCount64() > deadline) return test();
    ::Sleep(100);
  }
  return true;
}

// The first visible tooltip window, or null.
HWND visible_tooltip() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        wchar_t class_name[64] = {};
        ::GetClassNameW(window, class_name, 64);
        if (std::wstring(class_name) != L"tooltips_class32" || !::IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The tooltip the shell shows while the pointer rests on point; empty when none shows.
std::wstring tooltip_shown_at(POINT point) {
  ::SetCursorPos(point.x, point.y);
  std::wstring text;
  eventually([&] {
    HWND tooltip = visible_tooltip();
    if (tooltip == nullptr) return false;
    wchar_t buffer[512] = {};
    ::SendMessageW(tooltip, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer));
    text = buffer;
    return true;
  });
  // Away from the icon, and wait for the tooltip to go, so the next hover shows it afresh.
  ::SetCursorPos(600, 600);
  eventually([] { return visible_tooltip() == nullptr; });
  return text;
}

// 32x32 opaque pixels of one colour.
std::vector<std::uint8_t> plain_pixels(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 32 * 32; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
  return pixels;
}

// Two colours nothing else on the bench's screen shows.
constexpr std::uint8_t FIRST[3] = {201, 17, 143};
constexpr std::uint8_t SECOND[3] = {17, 143, 201};
// A 16x16 slot (the size the bench draws icons) holds 256 pixels; a scaled edge may blend.
constexpr int MOST_OF_AN_ICON = 150;

TEST(Win32Icon, IsCreatedChangedAndRemovedInTheShell) {
  Win32MenuFacility menus;
  Win32IconFacility icons(menus);
  auto image = icons.make_image(plain_pixels(FIRST[0], FIRST[1], FIRST[2]), 32, 32);
  ASSERT_TRUE(std::holds_alternative<IconImagePtr>(image));
  auto icon = icons.create_icon("Quillmere \u00b7 \u6b63\u5728\u542f\u52a8\u2026", std::get<IconImagePtr>(image));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TrayIcon>>(icon)) << std::get<PlatformError>(icon).description;
  auto& tray = std::get<std::unique_ptr<TrayIcon>>(icon);

  // Created: the shell holds it, draws its image and shows its tooltip.
  const HWND window = our_icon_window();
  ASSERT_NE(window, nullptr) << "the shell holds no icon of this process";
  ASSERT_TRUE(eventually([] { return find_on_screen(FIRST[0], FIRST[1], FIRST[2]).pixels >= MOST_OF_AN_ICON; }));
  const POINT slot = find_on_screen(FIRST[0], FIRST[1], FIRST[2]).centre;
  EXPECT_EQ(tooltip_shown_at(slot), L"Quillmere \u00b7 \u6b63\u5728\u542f\u52a8\u2026");

  // Changed: a tooltip longer than the shell takes arrives cut; the new image replaces the old.
  tray->set_tooltip(std::string(300, 'x'));
  EXPECT_EQ(tooltip_shown_at(slot), std::wstring(TOOLTIP_UNITS, L'x'));
  tray->set_image(std::get<IconImagePtr>(icons.make_image(plain_pixels(SECOND[0], SECOND[1], SECOND[2]), 32, 32)));
  EXPECT_TRUE(eventually([] { return find_on_screen(SECOND[0], SECOND[1], SECOND[2]).pixels >= MOST_OF_AN_ICON; }));
  EXPECT_EQ(find_on_screen(FIRST[0], FIRST[1], FIRST[2]).pixels, 0);
  tray->attach_menu(menus.create_menu());

  // Removed: deleted while its window still lived, and nothing of it stays on the screen.
  HeldAtDestroy watch(window);
  tray.reset();
  EXPECT_EQ(watch.held(), std::optional<bool>(false)) << "nothing: the window was not destroyed; true: not deleted";
  EXPECT_FALSE(shell_holds_icon(window));
  EXPECT_TRUE(eventually([] { return find_on_screen(SECOND[0], SECOND[1], SECOND[2]).pixels == 0; }));
}

// The same tooltip or the same image again costs no call to the shell.
TEST(Win32Icon, CallsTheShellOnlyForAChange) {
  Win32MenuFacility menus;
  Win32IconFacility icons(menus);
  std::vector<std::uint8_t> pixels(32 * 32 * 4, 255);
  IconImagePtr first = std::get<IconImagePtr>(icons.make_image(pixels, 32, 32));
  IconImagePtr second = std::get<IconImagePtr>(icons.make_image(pixels, 32, 32));
  auto created = icons.create_icon("Quillmere", first);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<TrayIcon>>(created));
  auto& tray = std::get<std::unique_ptr<TrayIcon>>(created);

  struct Step {
    const char* what;
    std::function<void()> call;
    std::size_t shell_calls;
  };
  const Step steps[] = {
      {"tooltip as created", [&] { tray->set_tooltip("Quillmere"); }, 0},
      {"new tooltip", [&] { tray->set_tooltip("one"); }, 1},
      {"same tooltip", [&] { tray->set_tooltip("one"); }, 0},
      {"image as created", [&] { tray->set_image(first); }, 0},
      {"new image", [&] { tray->set_image(second); }, 1},
      {"same image", [&] { tray->set_image(second); }, 0},
      {"back to the first", [&] { tray->set_image(first); }, 1},
      {"long tooltip", [&] { tray->set_tooltip(std::string(300, 'x')); }, 1},
      {"same once cut to 127", [&] { tray->set_tooltip(std::string(200, 'x')); }, 0},
  };
  for (const Step& step : steps) {
    std::size_t before = shell_notify_calls();
    step.call();
    EXPECT_EQ(shell_notify_calls() - before, step.shell_calls) << step.what;
  }
}

}  // namespace
}  // namespace quill::win32
