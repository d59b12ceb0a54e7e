#include "tray/startup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tray/diagnostics.hpp"
#include "tray/fake/platform.hpp"
#include "tray/protocol/event_writer.hpp"

#include "tests/support/case_name.hpp"

namespace quill {
namespace {

const std::string VALID_ID(64, 'a');
const std::string HEX_ID = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct IdentityCase {
  const char* name;
  std::optional<std::string> identity;
  bool valid;
};

class Identity : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identity, IsCheckedByteForByte) {
  const auto& param = GetParam();
  std::optional<std::string_view> view;
  if (param.identity) view = *param.identity;
  EXPECT_EQ(is_valid_identity(view), param.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Identity,
    testing::Values(IdentityCase{"absent", std::nullopt, false}, IdentityCase{"empty", "", false},
                    IdentityCase{"all_digits", HEX_ID, true}, IdentityCase{"sixty_three", HEX_ID.substr(1), false},
                    IdentityCase{"sixty_five", HEX_ID + "0", false},
                    IdentityCase{"upper_case", "A" + HEX_ID.substr(1), false},
                    IdentityCase{"letter_after_f", "g" + HEX_ID.substr(1), false},
                    IdentityCase{"leading_blank", " " + HEX_ID.substr(1), false},
                    IdentityCase{"trailing_newline", HEX_ID.substr(1) + "\n", false},
                    IdentityCase{"hex_prefix", "0x" + HEX_ID.substr(2), false},
                    IdentityCase{"nul_inside", std::string(63, 'a') + std::string(1, '\0'), false}),
    test::case_name);

struct SwitchCase {
  std::vector<std::string> arguments;
  bool smoke;
};

class SmokeSwitch : public testing::TestWithParam<SwitchCase> {};

TEST_P(SmokeSwitch, MatchesOnlyTheWholeArgument) {
  EXPECT_EQ(has_smoke_switch(GetParam().arguments), GetParam().smoke);
}

INSTANTIATE_TEST_SUITE_P(Table, SmokeSwitch,
                         testing::Values(SwitchCase{{"tray.exe"}, false}, SwitchCase{{"tray.exe", "--smoke"}, true},
                                         SwitchCase{{"tray.exe", "x", "--smoke", "y"}, true},
                                         SwitchCase{{"--smoke"}, true}, SwitchCase{{"tray.exe", "--Smoke"}, false},
                                         SwitchCase{{"tray.exe", "--smoke=1"}, false},
                                         SwitchCase{{"tray.exe", "-smoke"}, false},
                                         SwitchCase{{"tray.exe", " --smoke"}, false}));

// Start-up against the headless platform, with both standard streams captured.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    set_event_output(&out);
    set_diagnostic_output(&err);
  }
  void TearDown() override {
    set_event_output(nullptr);
    set_diagnostic_output(nullptr);
  }
  int run(std::optional<std::string> identity, std::vector<std::string> arguments = {"tray.exe"}) {
    std::optional<std::string_view> view;
    if (identity) view = *identity;
    return run_tray_program(platform, view, arguments);
  }

  fake::FakePlatform platform;
  fake::StringOutput out;
  fake::StringOutput err;
};

// A start-up that ends before the event-loop run: what it writes, and that it started nothing.
struct EarlyEndCase {
  std::string name;
  std::optional<std::string> identity;
  std::function<void(fake::FakePlatform&)> arrange;
  int exit_status;
  std::string out;
  std::string err;
};

// Names a case in failure messages.
void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.name; }

class EarlyEnd : public Startup, public testing::WithParamInterface<EarlyEndCase> {};

TEST_P(EarlyEnd, WritesItsOneLineAndStartsNothing) {
  const EarlyEndCase& c = GetParam();
  c.arrange(platform);
  EXPECT_EQ(run(c.identity, {"tray.exe", "--smoke"}), c.exit_status);
  EXPECT_EQ(out.text, c.out);
  EXPECT_EQ(err.text, c.err);
  // No loop, no reader thread, no icon, no menu handler, and no guard kept.
  EXPECT_TRUE(platform.loops.empty());
  EXPECT_EQ(platform.threads_spawned, 0);
  EXPECT_TRUE(platform.icon_facility.icons.empty());
  EXPECT_EQ(platform.icon_facility.images_made, 0);
  EXPECT_FALSE(platform.activation_handler);
  EXPECT_TRUE(platform.held->empty());
  EXPECT_EQ(*platform.journal, fake::Journal{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, EarlyEnd,
    testing::Values(
        EarlyEndCase{"bad_identity", "ABC", [](fake::FakePlatform&) {}, 1, "", std::string(IDENTITY_MESSAGE)},
        EarlyEndCase{"missing_identity", std::nullopt, [](fake::FakePlatform&) {}, 1, "", std::string(IDENTITY_MESSAGE)},
        EarlyEndCase{"duplicate", HEX_ID,
                     [](fake::FakePlatform& p) { p.held_elsewhere.insert("Local\\Quillmere.Tray." + HEX_ID); }, 0,
                     "{\"event\":\"duplicate\"}\n", ""},
        EarlyEndCase{"guard_failure", HEX_ID, [](fake::FakePlatform& p) { p.guard_failure = GuardFailed{5, "Access is denied."}; },
                     1, "", "Quillmere tray single-instance guard failed: Access is denied. (os error 5)\n"}),
    test::case_name);

TEST_F(Startup, TheIdentityIsNeverWritten) {
  platform.held_elsewhere.insert("Local\\Quillmere.Tray." + HEX_ID);
  run(HEX_ID);
  platform.guard_failure = GuardFailed{5, "Access is denied."};
  run(HEX_ID);
  EXPECT_EQ(out.text.find(HEX_ID), std::string::npos);
  EXPECT_EQ(err.text.find(HEX_ID), std::string::npos);
}

}  // namespace
}  // namespace quill
