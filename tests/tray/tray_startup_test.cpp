// The real tray program at start-up: identity check and the single-instance guard.

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/support/tray_process.hpp"

namespace quill {
namespace {

using testing_support::random_identity;
using testing_support::READY;
using testing_support::start_tray;

const char* const IDENTITY_MESSAGE =
    "Start the native tray through the Quillmere controller; its local instance identity is missing or invalid\n";

struct BadIdentity {
  const char* name;
  std::optional<std::string> identity;
};

class TrayIdentity : public testing::TestWithParam<BadIdentity> {};

TEST_P(TrayIdentity, IsRefusedWithExitOneAndNothingOnStdout) {
  auto tray = start_tray(GetParam().identity, {"--smoke"});
  EXPECT_EQ(tray->wait(), 1);
  EXPECT_EQ(tray->errors(), IDENTITY_MESSAGE);
  EXPECT_EQ(tray->output(), "");
}

const std::string HEX = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

INSTANTIATE_TEST_SUITE_P(
    Table, TrayIdentity,
    testing::Values(BadIdentity{"absent", std::nullopt}, BadIdentity{"empty", ""},
                    BadIdentity{"sixty_three", HEX.substr(1)}, BadIdentity{"sixty_five", HEX + "0"},
                    BadIdentity{"upper_case", "F" + HEX.substr(1)}, BadIdentity{"letter_g", "g" + HEX.substr(1)},
                    BadIdentity{"blank", HEX.substr(1) + " "}, BadIdentity{"non_ascii", "\xc3\xa9" + HEX.substr(1)}),
    test::case_name);

TEST(TrayGuard, ASecondStartWithTheSameIdentityIsADuplicate) {
  const std::string id = random_identity();
  auto first = start_tray(id);
  // The first one holds the guard once it has said "ready".
  ASSERT_EQ(first->read_line(), READY);

  for (auto arguments : {std::vector<std::string>{}, std::vector<std::string>{"--smoke"}}) {
    auto second = start_tray(id, arguments);
    EXPECT_EQ(second->wait(), 0);
    EXPECT_EQ(second->output(), "{\"event\":\"duplicate\"}\n");
    EXPECT_EQ(second->errors(), "");
  }

  EXPECT_EQ(first->wait(300), std::nullopt) << "the running tray must not be affected";
  first->close_input();
  EXPECT_EQ(first->wait(), 0);
  EXPECT_EQ(first->output().find("duplicate"), std::string::npos);
}

TEST(TrayGuard, DifferentIdentitiesRunSideBySide) {
  auto a = start_tray(random_identity());
  auto b = start_tray(random_identity());
  // Each one holds its own guard and shows its own icon.
  EXPECT_EQ(a->read_line(), READY);
  EXPECT_EQ(b->read_line(), READY);
  a->close_input();
  b->close_input();
  EXPECT_EQ(a->wait(), 0);
  EXPECT_EQ(b->wait(), 0);
  EXPECT_EQ(a->output().find("duplicate"), std::string::npos);
  EXPECT_EQ(b->output().find("duplicate"), std::string::npos);
}

TEST(TrayGuard, IsFreeAgainOnceTheHolderHasExited) {
  const std::string id = random_identity();
  {
    auto first = start_tray(id);
    first->close_input();
    ASSERT_EQ(first->wait(), 0);
  }
  auto again = start_tray(id);
  EXPECT_EQ(again->read_line(), READY);
  again->close_input();
  EXPECT_EQ(again->wait(), 0);
  EXPECT_EQ(again->output().find("duplicate"), std::string::npos);
}

}  // namespace
}  // namespace quill
