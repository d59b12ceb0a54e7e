// The real tray program at start-up: identity check and the single-instance guard.

#include <gtest/gtest.h>

#include "tests/support/win32/child_process.hpp"

namespace quill {
namespace {

using testing_support::random_identity;
using testing_support::start_tray;

const char* const IDENTITY_MESSAGE =
    "Start the native tray through the Quillmere controller; its local instance identity is missing or invalid\n";

struct BadIdentity {
  const char* name;
  std::optional<std::wstring> identity;
};

class TrayIdentity : public testing::TestWithParam<BadIdentity> {};

TEST_P(TrayIdentity, IsRefusedWithExitOneAndNothingOnStdout) {
  auto tray = start_tray(GetParam().identity, {L"--smoke"});
  EXPECT_EQ(tray->wait(), 1u);
  EXPECT_EQ(tray->errors(), IDENTITY_MESSAGE);
  EXPECT_EQ(tray->output(), "");
}

const std::wstring HEX = L"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

INSTANTIATE_TEST_SUITE_P(
    Table, TrayIdentity,
    testing::Values(BadIdentity{"absent", std::nullopt}, BadIdentity{"empty", L""},
                    BadIdentity{"sixty_three", HEX.substr(1)}, BadIdentity{"sixty_five", HEX + L"0"},
                    BadIdentity{"upper_case", L"F" + HEX.substr(1)}, BadIdentity{"letter_g", L"g" + HEX.substr(1)},
                    BadIdentity{"blank", HEX.substr(1) + L" "}, BadIdentity{"non_ascii", L"\u00e9" + HEX.substr(1)}),
    [](const testing::TestParamInfo<BadIdentity>& info) { return std::string(info.param.name); });

TEST(TrayGuard, ASecondStartWithTheSameIdentityIsADuplicate) {
  const std::wstring id = random_identity();
  auto first = start_tray(id);
  // The first one has the guard once it is waiting on its input.
  ASSERT_EQ(first->wait(1000), std::nullopt);

  for (auto arguments : {std::vector<std::wstring>{}, std::vector<std::wstring>{L"--smoke"}}) {
    auto second = start_tray(id, arguments);
    EXPECT_EQ(second->wait(), 0u);
    EXPECT_EQ(second->output(), "{\"event\":\"duplicate\"}\n");
    EXPECT_EQ(second->errors(), "");
  }

  EXPECT_EQ(first->wait(300), std::nullopt) << "the running tray must not be affected";
  first->close_input();
  EXPECT_EQ(first->wait(), 0u);
  EXPECT_EQ(first->output().find("duplicate"), std::string::npos);
}

TEST(TrayGuard, DifferentIdentitiesRunSideBySide) {
  auto a = start_tray(random_identity());
  auto b = start_tray(random_identity());
  EXPECT_EQ(a->wait(1000), std::nullopt);
  EXPECT_EQ(b->wait(0), std::nullopt);
  a->close_input();
  b->close_input();
  EXPECT_EQ(a->wait(), 0u);
  EXPECT_EQ(b->wait(), 0u);
  EXPECT_EQ(a->output().find("duplicate"), std::string::npos);
  EXPECT_EQ(b->output().find("duplicate"), std::string::npos);
}

TEST(TrayGuard, IsFreeAgainOnceTheHolderHasExited) {
  const std::wstring id = random_identity();
  {
    auto first = start_tray(id);
    first->close_input();
    ASSERT_EQ(first->wait(), 0u);
  }
  auto again = start_tray(id);
  EXPECT_EQ(again->wait(500), std::nullopt);
  again->close_input();
  EXPECT_EQ(again->wait(), 0u);
  EXPECT_EQ(again->output().find("duplicate"), std::string::npos);
}

}  // namespace
}  // namespace quill
