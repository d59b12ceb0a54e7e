// The real tray program end to end in smoke mode, driven through its standard streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/tray_process.hpp"

namespace quill {
namespace {

using testing_support::TrayProcess;
using testing_support::random_identity;
using testing_support::start_tray;
using testing_support::PROTOCOL_ERROR;
using testing_support::VISIBLE;
using testing_support::READY;


std::string state(const std::string& status, const std::string& icon_status) {
  return R"({"status":")" + status + R"(","iconStatus":")" + icon_status +
         R"(","tooltip":"Quillmere","menu":[)"
         R"({"id":"logs","text":"Open logs","enabled":true,"action":"logs"},)"
         R"({"id":"sep","text":"","enabled":true,"separator":true},)"
         R"({"id":"more","text":"More","enabled":true,"children":[)"
         R"({"id":"about","text":"About","enabled":true,"action":"about"},)"
         R"({"id":"off","text":"Off","enabled":false,"action":"off"}]},)"
         R"({"id":"quiet","text":"No action","enabled":true}]})"
         "\n";
}

std::string applied(const std::string& status) { return R"({"event":"state-applied","status":")" + status + "\"}"; }

std::string exercise(const std::string& id) { return R"({"exerciseMenu":")" + id + "\"}\n"; }

// A started smoke-mode tray that has said "ready" and "tray-visible".
class SmokeTray : public testing::Test {
 protected:
  void SetUp() override {
    tray = start_tray(identity, {"--smoke"});
    ASSERT_EQ(tray->read_line(30000), READY);
    ASSERT_EQ(tray->read_line(), VISIBLE);
  }

  // Sends one line and expects exactly this answer next.
  void exchange(const std::string& line, const std::string& answer) {
    ASSERT_TRUE(tray->write(line));
    EXPECT_EQ(tray->read_line(), answer) << line;
  }

  // Ends input; the program must exit 0 without writing anything more.
  void finish() {
    tray->close_input();
    EXPECT_EQ(tray->wait(30000), 0);
    EXPECT_EQ(tray->read_line(1000), std::nullopt);
    EXPECT_EQ(tray->errors(), "");
  }

  std::string identity = random_identity();
  std::unique_ptr<TrayProcess> tray;
};

TEST_F(SmokeTray, AcknowledgesEachStateWithItsStatus) {
  const char* statuses[][2] = {{"busy", "busy"}, {"ready", "ready"}, {"partial", "ready"},
                               {"stopped", "suspended"}, {"suspended", "stopped"}};
  for (auto& [status, icon_status] : statuses) exchange(state(status, icon_status), applied(status));
  finish();
}

TEST_F(SmokeTray, ExerciseMenuChoosesOnlyItemsWithAnAction) {
  ASSERT_TRUE(tray->write(exercise("logs")));  // before any state: nothing
  exchange(state("ready", "ready"), applied("ready"));
  exchange(exercise("logs"), R"({"action":"logs","event":"menu"})");
  exchange(exercise("about"), R"({"action":"about","event":"menu"})");
  // A submenu, a separator, a disabled item, an item without action, an unknown id:
  // nothing, so the next answer is the next state's.
  for (const char* id : {"more", "sep", "off", "quiet", "nothing", ""}) ASSERT_TRUE(tray->write(exercise(id)));
  exchange(state("busy", "busy"), applied("busy"));
  finish();
}

TEST_F(SmokeTray, RejectedLinesAnswerProtocolErrorAndChangeNothing) {
  exchange(state("ready", "ready"), applied("ready"));
  exchange("not json\n", PROTOCOL_ERROR);
  exchange(R"({"status":"Ready","iconStatus":"ready","tooltip":"","menu":[]})" "\n", PROTOCOL_ERROR);
  exchange(exercise("logs"), R"({"action":"logs","event":"menu"})");
  finish();
}

TEST_F(SmokeTray, ASecondStartWithTheSameIdentityIsADuplicateWhileTheFirstRuns) {
  auto second = start_tray(identity, {"--smoke"});
  EXPECT_EQ(second->wait(), 0);
  EXPECT_EQ(second->output(), "{\"event\":\"duplicate\"}\n");
  exchange(state("busy", "busy"), applied("busy"));
  finish();
}

// The reader starts before the loop, so a line waiting at start-up may be answered before
// "ready" or after it: the reader's thread and the main thread race. Either order is right;
// the answer must come, once, and "ready" must still precede "tray-visible".
TEST(TrayStart, ABadLineWaitingAtStartUpIsAnsweredOnce) {
  auto tray = start_tray(random_identity(), {"--smoke"}, "{\n");
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(tray->read_line(30000).value_or("(nothing)"));
  tray->close_input();
  EXPECT_EQ(tray->wait(30000), 0);

  ASSERT_EQ(std::count(lines.begin(), lines.end(), PROTOCOL_ERROR), 1) << testing::PrintToString(lines);
  lines.erase(std::find(lines.begin(), lines.end(), PROTOCOL_ERROR));
  EXPECT_EQ(lines, (std::vector<std::string>{READY, VISIBLE}));
  EXPECT_EQ(tray->read_line(1000), std::nullopt);
}

TEST(TrayStart, InputAlreadyAtItsEndStillShowsTheIconThenExitsZero) {
  auto tray = start_tray(random_identity(), {});
  tray->close_input();
  EXPECT_EQ(tray->wait(30000), 0);
  EXPECT_EQ(tray->output(), READY + "\n" + VISIBLE + "\n");
}

TEST(TrayStart, WithoutSmokeModeStatesAreNotAcknowledged) {
  auto tray = start_tray(random_identity(), {});
  EXPECT_EQ(tray->read_line(30000), READY);
  EXPECT_EQ(tray->read_line(), VISIBLE);
  ASSERT_TRUE(tray->write(state("ready", "ready") + exercise("logs")));
  // exerciseMenu is no command outside smoke mode: a state without its fields.
  EXPECT_EQ(tray->read_line(), PROTOCOL_ERROR);
  tray->close_input();
  EXPECT_EQ(tray->wait(30000), 0);
  EXPECT_EQ(tray->output(), READY + "\n" + VISIBLE + "\n" + PROTOCOL_ERROR + "\n");
}

}  // namespace
}  // namespace quill
