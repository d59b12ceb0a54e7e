#include "tray/tray_app.hpp"

#include <gtest/gtest.h>

#include <map>

#include "test_menus.hpp"
#include "tray/diagnostics.hpp"
#include "tray/fake/platform.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/status_icon.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

using test::item;
using test::state;

struct FatalExit {};

const std::string READY = "{\"event\":\"ready\"}\n";
const std::string TRAY_VISIBLE = "{\"event\":\"tray-visible\"}\n";
const std::string ELLIPSIS = "\xe2\x80\xa6";

// The event line of a menu choice.
std::string menu_line(const std::string& action) { return "{\"action\":\"" + action + "\",\"event\":\"menu\"}\n"; }

// The event line of an applied state in smoke mode.
std::string applied_line(const std::string& status) {
  return "{\"event\":\"state-applied\",\"status\":\"" + status + "\"}\n";
}

// The status word whose image this is; "(other)" for anything else.
std::string status_of(const IconImagePtr& image) {
  auto* fake = dynamic_cast<const fake::FakeImage*>(image.get());
  if (fake == nullptr) return "(other)";
  for (std::string_view word : STATUS_WORDS) {
    IconPixels pixels = status_icon_pixels(word);
    if (fake->rgba == std::vector<std::uint8_t>(pixels.begin(), pixels.end())) return std::string(word);
  }
  return "(other)";
}

// A TrayApp on the fake platform, with a fake loop, the activation forwarder installed and
// both standard streams captured.
class TrayAppTest : public testing::Test {
 protected:
  void SetUp() override {
    set_event_output(&out);
    set_diagnostic_output(&err);
    set_fatal_terminator([] { throw FatalExit{}; });
    platform.set_menu_activation_handler(
        [proxy = proxy](std::string native_id) { forward_menu_activation(proxy, std::move(native_id)); });
    make_app(false);
  }
  void TearDown() override {
    app.reset();
    set_event_output(nullptr);
    set_diagnostic_output(nullptr);
    set_fatal_terminator(nullptr);
  }

  void make_app(bool smoke) { app = std::make_unique<TrayApp>(platform, loop, smoke); }

  // The loop's initial start; the start-up events are not kept.
  void start() {
    app->on_loop_start();
    out.text.clear();
  }

  void apply(TrayState tray_state) { app->handle_message(State{std::move(tray_state)}); }

  // Queues a message as another thread would, and lets the loop deliver everything queued.
  void post(LoopMessage message) { ASSERT_FALSE(proxy.send(std::move(message)).has_value()); }
  void pump() { loop.deliver_queued(*app); }

  // Plays the user choosing the first item with this text, then lets the loop run.
  bool click(std::string_view text) {
    bool reached = platform.click_text(text);
    pump();
    return reached;
  }

  fake::IconRecord& icon() { return *platform.icon_facility.icons.back(); }
  fake::MenuLedger& ledger() { return platform.menu_facility.ledger(); }

  fake::FakePlatform platform;
  fake::FakeEventLoop loop;
  LoopProxy proxy = loop.create_proxy();
  fake::StringOutput out;
  fake::StringOutput err;
  // Event lines in the platform's journal, for tests of order against the facilities.
  fake::JournalOutput journal_events{platform.journal, "event "};
  std::unique_ptr<TrayApp> app;
};

// ---- Loop start -----------------------------------------------------------------------------

TEST_F(TrayAppTest, TheLoopStartCreatesTheIconAndAnnouncesIt) {
  app->on_loop_start();
  ASSERT_EQ(platform.icon_facility.icons.size(), 1u);
  EXPECT_EQ(icon().created_tooltip, "Quillmere \u00b7 \u6b63\u5728\u542f\u52a8\u2026");
  EXPECT_EQ(status_of(icon().created_image), "stopped");
  EXPECT_EQ(icon().menus_attached, 0);
  EXPECT_TRUE(icon().tooltips.empty());
  EXPECT_TRUE(icon().images.empty());
  EXPECT_EQ(out.text, READY + TRAY_VISIBLE);
  EXPECT_EQ(app->shown_icon_status(), "");
  EXPECT_EQ(err.text, "");
}

TEST_F(TrayAppTest, AnIconThatCannotBeCreatedIsFatal) {
  platform.icon_facility.fail().create_icon = PlatformError{"the shell refused"};
  EXPECT_THROW(app->on_loop_start(), FatalExit);
  EXPECT_NE(err.text.find("create tray icon: the shell refused"), std::string::npos) << err.text;
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(app->tray_icon(), nullptr);
}

// ---- Applying states ---------------------------------------------------------------------------

TEST_F(TrayAppTest, AppliesMenuThenTooltipThenImageThenReportsThenStores) {
  set_event_output(&journal_events);
  make_app(true);
  start();
  platform.journal->clear();

  TrayState applied = state({item("a", "A", "a")}, "partial", "busy", "tip");
  apply(applied);
  EXPECT_EQ(*platform.journal,
            (fake::Journal{"menu attached", "tooltip set", "image set", "event " + applied_line("partial")}));
  EXPECT_EQ(app->stored_state(), applied);
}

TEST_F(TrayAppTest, SetsTheTooltipOnEveryStateFittedToOneHundredTenCharacters) {
  start();
  const std::string tooltips[] = {"one", "one", std::string(110, 't'), std::string(111, 'u'), ""};
  for (const std::string& tooltip : tooltips) apply(state({item("a", "A")}, "ready", "ready", tooltip));
  EXPECT_EQ(icon().tooltips,
            (std::vector<std::string>{"one", "one", std::string(110, 't'), std::string(109, 'u') + ELLIPSIS, ""}));
}

TEST_F(TrayAppTest, SetsTheImageOnlyWhenTheIconStatusChanges) {
  start();
  // The first state sets its image even though the icon was created with the same one.
  const char* sequence[] = {"stopped", "stopped", "busy", "busy", "ready", "stopped", "suspended", "suspended"};
  for (const char* icon_status : sequence) apply(state({item("a", "A")}, "ready", icon_status));

  std::vector<std::string> set;
  for (const auto& image : icon().images) set.push_back(status_of(image));
  EXPECT_EQ(set, (std::vector<std::string>{"stopped", "busy", "ready", "stopped", "suspended"}));
  EXPECT_EQ(icon().tooltips.size(), std::size(sequence));
  EXPECT_EQ(app->shown_icon_status(), "suspended");
}

// Each distinct status image is rendered and made once, at first need, then reused; texts
// that draw alike share an image. The core still asks for the image on every change of
// the text: skipping an image the icon already shows is the facility's business.
TEST_F(TrayAppTest, MakesEachStatusImageOnceAndReusesIt) {
  start();
  EXPECT_EQ(platform.icon_facility.images_made, 1);  // "stopped", for the new icon
  const char* sequence[] = {"busy", "ready", "busy", "stopped", "partial", "Ready", "suspended",
                            "ready", "unknown", "partial", "busy", "suspended", "stopped"};
  for (const char* icon_status : sequence) apply(state({item("a", "A")}, "ready", icon_status));

  EXPECT_EQ(platform.icon_facility.images_made, 5) << "one image for each of the five looks";
  ASSERT_EQ(icon().images.size(), std::size(sequence));
  std::map<std::string, const IconImage*> image_of{{"stopped", icon().created_image.get()}};
  for (std::size_t i = 0; i < std::size(sequence); ++i) {
    std::string look = status_of(icon().images[i]);
    auto [known, added] = image_of.try_emplace(look, icon().images[i].get());
    EXPECT_EQ(known->second, icon().images[i].get()) << "a second image for " << look;
  }
  EXPECT_EQ(status_of(icon().images[5]), "stopped");  // "Ready" is no status word
  EXPECT_EQ(image_of.size(), 5u);
}

TEST_F(TrayAppTest, AStateBeforeTheIconExistsIsStoredButShowsNothing) {
  make_app(true);
  TrayState first = state({item("settings", "Settings", "settings")}, "busy", "stopped");
  apply(first);
  EXPECT_EQ(err.text, "Quillmere tray menu is not ready; retaining the previous menu\n");
  EXPECT_EQ(out.text, applied_line("busy"));
  EXPECT_EQ(app->stored_state(), first);
  EXPECT_EQ(app->shown_icon_status(), "");

  start();
  apply(first);
  EXPECT_EQ(icon().menus_attached, 1);
  EXPECT_EQ(icon().tooltips, std::vector<std::string>{"tip"});
  ASSERT_EQ(icon().images.size(), 1u);
  EXPECT_EQ(status_of(icon().images[0]), "stopped");
  EXPECT_TRUE(click("Settings"));
  EXPECT_EQ(out.text, applied_line("busy") + menu_line("settings"));
}

class TrayAppSmoke : public TrayAppTest, public testing::WithParamInterface<bool> {};

TEST_P(TrayAppSmoke, ReportsEachAppliedStatesStatusOnlyInSmokeMode) {
  make_app(GetParam());
  start();
  apply(state({item("a", "A")}, "partial", "busy"));
  // A retained menu does not stop the report.
  ledger().fail_appends_of = {"B"};
  apply(state({item("b", "B")}, "suspended", "ready"));
  EXPECT_EQ(err.text, "Quillmere tray menu update failed; retaining the previous menu\n");
  EXPECT_EQ(out.text, GetParam() ? applied_line("partial") + applied_line("suspended") : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TrayAppSmoke, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "smoke" : "normal"; });

// ---- Menu choices ------------------------------------------------------------------------------

struct ForegroundCase {
  const char* action;
  bool grants;
};

class TrayAppForeground : public TrayAppTest, public testing::WithParamInterface<ForegroundCase> {};

TEST_P(TrayAppForeground, IsGrantedBeforeTheEventForExactlyFiveActions) {
  set_event_output(&journal_events);
  start();
  apply(state({item("chosen", "Chosen", GetParam().action)}));
  platform.journal->clear();

  EXPECT_TRUE(click("Chosen"));
  fake::Journal expected;
  if (GetParam().grants) expected.push_back("foreground granted");
  expected.push_back("event " + menu_line(GetParam().action));
  EXPECT_EQ(*platform.journal, expected);
  EXPECT_EQ(grants_foreground(GetParam().action), GetParam().grants);
}

INSTANTIATE_TEST_SUITE_P(Table, TrayAppForeground,
                         testing::Values(ForegroundCase{"logs", true}, ForegroundCase{"about", true},
                                         ForegroundCase{"updates", true}, ForegroundCase{"settings", true},
                                         ForegroundCase{"troubleshoot", true}, ForegroundCase{"Settings", false},
                                         ForegroundCase{"settingsx", false}, ForegroundCase{"setting", false},
                                         ForegroundCase{"LOGS", false}, ForegroundCase{" logs", false},
                                         ForegroundCase{"logs ", false}, ForegroundCase{"quit", false},
                                         ForegroundCase{"open-logs", false}),
                         test::case_name_by<&ForegroundCase::action>);

struct ChoiceCase {
  const char* entry_id;
  const char* text;  // the item's text, or "" for entries that are no item
  const char* event;  // the "menu" action written, or "" for nothing
};

class TrayAppChoice : public TrayAppTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(TrayAppChoice, ExercisingAnEntryWritesWhatChoosingItWould) {
  start();
  apply(state(test::full_menu()));
  const ChoiceCase& param = GetParam();
  std::string expected = *param.event != '\0' ? menu_line(param.event) : "";

  app->handle_message(ExerciseMenu{param.entry_id});
  EXPECT_EQ(out.text, expected);

  if (*param.text != '\0') {
    out.text.clear();
    click(param.text);
    EXPECT_EQ(out.text, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TrayAppChoice,
                         testing::Values(ChoiceCase{"settings", "Settings", "settings"},
                                         ChoiceCase{"logs", "Open logs", "logs"},   // child of an open submenu
                                         ChoiceCase{"blank", "No action", ""},      // empty action
                                         ChoiceCase{"off", "Switched off", ""},     // disabled
                                         ChoiceCase{"quiet", "Quiet", ""},          // disabled child
                                         ChoiceCase{"hidden", "Hidden", ""},        // in a disabled submenu
                                         ChoiceCase{"tools", "", ""},               // submenu
                                         ChoiceCase{"sep-top", "", ""},             // separator
                                         ChoiceCase{"nobody", "", ""}),             // no such entry
                         test::case_name_by<&ChoiceCase::entry_id>);

TEST_F(TrayAppTest, ChoicesBeforeAnyStateWriteNothing) {
  start();
  app->handle_message(MenuEvent{"1"});
  app->handle_message(ExerciseMenu{"settings"});
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(platform.foreground_grants, 0);
}

TEST_F(TrayAppTest, MessagesAreHandledInTheOrderQueued) {
  start();
  apply(state({item("settings", "Settings", "one")}));
  std::string native = *native_id_of(app->menu(), "settings");

  post(State{state({item("settings", "Settings", "two")})});
  post(MenuEvent{native});
  post(MenuEvent{native});
  post(State{state({item("settings", "Settings", "three")})});
  pump();
  EXPECT_EQ(out.text, menu_line("two") + menu_line("two"));
  EXPECT_EQ(app->stored_state()->menu[0].action, "three");
}

TEST_F(TrayAppTest, TheRetainedMenuChoosesTheNewStatesActions) {
  start();
  apply(state({item("x", "X", "one"), item("y", "Y", "why")}));
  ledger().fail_appends_of = {"Z"};
  apply(state({item("x", "X", "two"), item("z", "Z", "zed")}));
  ASSERT_NE(err.text, "");

  EXPECT_TRUE(click("X"));
  EXPECT_TRUE(click("Y"));  // still in the menu, no longer in the state
  EXPECT_FALSE(click("Z"));
  EXPECT_EQ(out.text, menu_line("two"));
}

// ---- The end -----------------------------------------------------------------------------------

TEST_F(TrayAppTest, InputClosedRequestsTheExitAndWritesNothing) {
  make_app(true);
  start();
  apply(state(test::full_menu()));
  out.text.clear();

  app->handle_message(InputClosed{});
  EXPECT_TRUE(loop.record->exit_requested);
  EXPECT_EQ(out.text, "");
  EXPECT_FALSE(icon().removed);

  // The icon, and with it the menu, goes when the controller object does.
  app.reset();
  EXPECT_TRUE(icon().removed);
  EXPECT_EQ(ledger().menus_alive, 0);
  EXPECT_EQ(ledger().items_alive, 0);
  EXPECT_EQ(ledger().submenus_alive, 0);
  EXPECT_EQ(out.text, "");
}

TEST(ForwardMenuActivation, PostsTheNativeIdAndDropsItOnceTheLoopIsGone) {
  std::optional<LoopProxy> proxy;
  {
    fake::FakeEventLoop loop;
    proxy = loop.create_proxy();
    forward_menu_activation(*proxy, "7");

    struct Collector : LoopHandler {
      void on_loop_start() override {}
      void handle_message(LoopMessage message) override { received.push_back(std::move(message)); }
      std::vector<LoopMessage> received;
    } collector;
    loop.deliver_queued(collector);
    ASSERT_EQ(collector.received.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<MenuEvent>(collector.received[0]));
    EXPECT_EQ(std::get<MenuEvent>(collector.received[0]).native_id, "7");
  }
  forward_menu_activation(*proxy, "8");  // nothing to post into; dropped without harm
}

}  // namespace
}  // namespace quill
