#include "tray/run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tray/diagnostics.hpp"
#include "tray/fake/platform.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

struct FatalExit {};

const std::string GUARD = "Local\\Quillmere.Tray.guard";
const std::string READY = "{\"event\":\"ready\"}\n";
const std::string TRAY_VISIBLE = "{\"event\":\"tray-visible\"}\n";
const std::string PROTOCOL_ERROR = "{\"event\":\"protocol-error\"}\n";

const std::string STATE_LINE =
    R"({"status":"partial","iconStatus":"busy","tooltip":"Quillmere is busy",)"
    R"("menu":[{"id":"settings","text":"Settings","enabled":true,"action":"settings"}]})"
    "\n";
const std::string EXERCISE_LINE = "{\"exerciseMenu\":\"settings\"}\n";

// The event-loop run on the fake platform, holding a guard, with both streams captured and
// fatal failures thrown as FatalExit.
class RunTest : public testing::Test {
 protected:
  void SetUp() override {
    set_event_output(&out);
    set_diagnostic_output(&err);
    set_fatal_terminator([] { throw FatalExit{}; });
  }
  void TearDown() override {
    set_event_output(nullptr);
    set_diagnostic_output(nullptr);
    set_fatal_terminator(nullptr);
  }

  int run(std::string input, bool smoke = false) {
    platform.input = fake::StringInput(std::move(input));
    auto outcome = platform.acquire_instance_guard(GUARD);
    return run_event_loop(platform, std::move(std::get<GuardTaken>(outcome).guard), smoke);
  }

  bool guard_held() { return platform.held->count(GUARD) != 0; }

  // Position of an entry in the journal; the journal's size when it is missing.
  std::size_t position(const std::string& entry) {
    const auto& journal = *platform.journal;
    return static_cast<std::size_t>(std::find(journal.begin(), journal.end(), entry) - journal.begin());
  }

  fake::FakePlatform platform;
  fake::StringOutput out;
  fake::StringOutput err;
};

TEST_F(RunTest, InputAlreadyEndedShowsTheIconThenEndsCleanly) {
  EXPECT_EQ(run(""), 0);
  EXPECT_EQ(out.text, READY + TRAY_VISIBLE);
  EXPECT_EQ(err.text, "");
  EXPECT_EQ(platform.threads_spawned, 1);

  ASSERT_EQ(platform.loops.size(), 1u);
  const fake::LoopRecord& loop = *platform.loops[0];
  EXPECT_EQ(loop.starts, 1);
  EXPECT_EQ(loop.delivered, (std::vector<std::size_t>{LoopMessage(InputClosed{}).index()}));
  EXPECT_TRUE(loop.destroyed);

  ASSERT_EQ(platform.icon_facility.icons.size(), 1u);
  EXPECT_TRUE(platform.icon_facility.icons[0]->removed);
  EXPECT_FALSE(guard_held());
}

TEST_F(RunTest, TheGuardIsReleasedOnlyAfterTheIconIsRemoved) {
  EXPECT_EQ(run(STATE_LINE), 0);
  std::size_t loop_released = position("loop released");
  std::size_t icon_removed = position("icon removed");
  std::size_t guard_released = position("guard released");
  ASSERT_LT(guard_released, platform.journal->size());
  EXPECT_LT(position("icon created"), loop_released);
  EXPECT_LT(loop_released, icon_removed);
  EXPECT_LT(icon_removed, guard_released);
  EXPECT_EQ(guard_released, platform.journal->size() - 1);
}

struct SessionCase {
  const char* name;
  std::string input;
  bool smoke;
  std::string output;
};

class RunSession : public RunTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(RunSession, WritesTheEventsOfTheWholeLife) {
  EXPECT_EQ(run(GetParam().input, GetParam().smoke), 0);
  EXPECT_EQ(out.text, GetParam().output);
  EXPECT_EQ(err.text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunSession,
    testing::Values(
        // The reader runs before the loop has started, so its rejections come first.
        SessionCase{"bad_first_line", "not json\n", false, PROTOCOL_ERROR + READY + TRAY_VISIBLE},
        SessionCase{"smoke_state_and_exercise", STATE_LINE + EXERCISE_LINE, true,
                    READY + TRAY_VISIBLE + "{\"event\":\"state-applied\",\"status\":\"partial\"}\n" +
                        "{\"action\":\"settings\",\"event\":\"menu\"}\n"},
        // Outside smoke mode the exercise line is a state without its fields.
        SessionCase{"normal_state_and_exercise", STATE_LINE + EXERCISE_LINE, false,
                    PROTOCOL_ERROR + READY + TRAY_VISIBLE},
        SessionCase{"last_line_without_line_feed", STATE_LINE.substr(0, STATE_LINE.size() - 1), true,
                    READY + TRAY_VISIBLE + "{\"event\":\"state-applied\",\"status\":\"partial\"}\n"}),
    test::case_name);

TEST_F(RunTest, AStateReachesTheIcon) {
  EXPECT_EQ(run(STATE_LINE), 0);
  const fake::IconRecord& icon = *platform.icon_facility.icons[0];
  EXPECT_EQ(icon.tooltips, std::vector<std::string>{"Quillmere is busy"});
  EXPECT_EQ(icon.images.size(), 1u);
  EXPECT_EQ(icon.menus_attached, 1);
}

TEST_F(RunTest, MenuChoicesReachTheLoopThroughTheInstalledForwarder) {
  // The user chooses the item once the state is applied; the choice is queued behind
  // InputClosed, so this loop delivers what is still queued at the exit.
  platform.loop_options.deliver_after_exit = true;
  platform.loop_options.after_message = [this](std::size_t index) {
    if (index == LoopMessage(State{}).index()) {
      EXPECT_TRUE(platform.click_text("Settings"));
    }
  };
  EXPECT_EQ(run(STATE_LINE), 0);
  EXPECT_EQ(out.text, READY + TRAY_VISIBLE + "{\"action\":\"settings\",\"event\":\"menu\"}\n");
  EXPECT_EQ(platform.foreground_grants, 1);

  // The forwarder outlives the loop; what it is given then is dropped.
  out.text.clear();
  ASSERT_TRUE(platform.activation_handler);
  platform.activation_handler("1");
  EXPECT_EQ(out.text, "");
}

TEST_F(RunTest, ALoopEndingInFailureExitsOneWithoutShuttingDown) {
  platform.loop_options.fail_run = true;
  EXPECT_EQ(run(STATE_LINE), 1);
  EXPECT_EQ(out.text, READY + TRAY_VISIBLE);
  EXPECT_EQ(err.text, "");
  // The icon and the guard are left to the operating system.
  EXPECT_FALSE(platform.icon_facility.icons[0]->removed);
  EXPECT_TRUE(guard_held());
  EXPECT_TRUE(platform.loops[0]->destroyed);
}

// A state line whose status and tooltip name its number, so that what was shown tells
// which lines got through.
std::string numbered_state(int i) {
  static const char* const STATUSES[] = {"busy", "ready", "partial", "stopped", "suspended"};
  return std::string(R"({"status":")") + STATUSES[i % 5] + R"(","iconStatus":")" + STATUSES[(i / 7) % 5] +
         R"(","tooltip":"t)" + std::to_string(i) + R"(","menu":[{"id":"a","text":"A","enabled":true,"action":"a"}]})" +
         "\n";
}

// The numbers of the states whose tooltips were set, in order.
std::vector<int> shown_numbers(const fake::IconRecord& icon) {
  std::vector<int> numbers;
  for (const std::string& tooltip : icon.tooltips) numbers.push_back(std::stoi(tooltip.substr(1)));
  return numbers;
}

// Normal mode: a flood read before the loop starts leaves one state, the last, to show;
// the loop then ends at once.
TEST_F(RunTest, AFloodInNormalModeShowsOnlyTheLatestStateThenEnds) {
  std::string input;
  for (int i = 0; i < 5000; ++i) input += numbered_state(i);
  EXPECT_EQ(run(input), 0);
  const fake::LoopRecord& loop = *platform.loops[0];
  EXPECT_EQ(loop.delivered, (std::vector<std::size_t>{LoopMessage(State{}).index(), LoopMessage(InputClosed{}).index()}));
  EXPECT_EQ(loop.most_input_waiting, 1u);
  EXPECT_EQ(shown_numbers(*platform.icon_facility.icons[0]), std::vector<int>{4999});
  EXPECT_EQ(out.text, READY + TRAY_VISIBLE);
}

// The reader on a thread of its own, racing the loop: whatever is shown is in the order
// sent, the last state is always shown, and never more than one state waited.
TEST_F(RunTest, AFloodInNormalModeRacingTheLoopShowsStatesInOrderEndingWithTheLast) {
  platform.real_threads = true;
  platform.loop_options.wait_for_messages = true;
  std::string input;
  for (int i = 0; i < 5000; ++i) input += numbered_state(i);
  EXPECT_EQ(run(input), 0);
  std::vector<int> shown = shown_numbers(*platform.icon_facility.icons[0]);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "a state shown twice";
  EXPECT_EQ(shown.back(), 4999);
  EXPECT_EQ(platform.loops[0]->most_input_waiting, 1u);
}

// Smoke mode: every state is applied and acknowledged, in order, while the reader waits
// whenever the bound is reached; nothing is ever replaced.
TEST_F(RunTest, AFloodInSmokeModeAcknowledgesEveryStateWithABoundedQueue) {
  platform.real_threads = true;
  platform.loop_options.wait_for_messages = true;
  constexpr int STATES = 3000;
  std::string input, expected = READY + TRAY_VISIBLE;
  static const char* const STATUSES[] = {"busy", "ready", "partial", "stopped", "suspended"};
  for (int i = 0; i < STATES; ++i) {
    input += numbered_state(i);
    expected += std::string(R"({"event":"state-applied","status":")") + STATUSES[i % 5] + "\"}\n";
  }
  EXPECT_EQ(run(input, true), 0);
  EXPECT_EQ(out.text, expected);
  std::vector<int> shown = shown_numbers(*platform.icon_facility.icons[0]);
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(STATES));
  for (int i = 0; i < STATES; ++i) ASSERT_EQ(shown[i], i);
  EXPECT_LE(platform.loops[0]->most_input_waiting, MAX_WAITING_INPUT);
}

struct FatalCase {
  const char* name;
  std::function<void(fake::FakePlatform&)> arrange;
  std::string step;
  std::string output;  // what was written before the failure
  int threads;         // reader threads started
};

class RunFatal : public RunTest, public testing::WithParamInterface<FatalCase> {};

TEST_P(RunFatal, NamesTheStepAndEndsAtOnce) {
  GetParam().arrange(platform);
  EXPECT_THROW(run("not json\n"), FatalExit);
  EXPECT_NE(err.text.find(GetParam().step + ": broken"), std::string::npos) << err.text;
  EXPECT_EQ(std::count(err.text.begin(), err.text.end(), '\n'), 1);
  EXPECT_EQ(out.text, GetParam().output);
  EXPECT_EQ(platform.threads_spawned, GetParam().threads);
  EXPECT_TRUE(platform.icon_facility.icons.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunFatal,
    testing::Values(
        FatalCase{"event_loop", [](auto& p) { p.event_loop_failure = PlatformError{"broken"}; }, "create event loop",
                  "", 0},
        FatalCase{"reader_thread", [](auto& p) { p.spawn_failure = PlatformError{"broken"}; },
                  "failed to spawn thread", "", 0},
        FatalCase{"tray_icon", [](auto& p) { p.icon_facility.fail().create_icon = PlatformError{"broken"}; },
                  "create tray icon", PROTOCOL_ERROR, 1}),
    test::case_name);

}  // namespace
}  // namespace quill
