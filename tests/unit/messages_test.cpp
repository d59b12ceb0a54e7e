#include "tray/protocol/messages.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/case_name.hpp"
#include "tests/unit/protocol_cases.hpp"

namespace quill::test {
namespace {

using nlohmann::json;

class ParseTrayState : public testing::TestWithParam<StateCase> {};

TEST_P(ParseTrayState, ReadsOrRejects) { EXPECT_EQ(parse_tray_state(json::parse(GetParam().text)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Accepted, ParseTrayState, testing::ValuesIn(table_named(state_tables(), "Accepted")), case_name);
INSTANTIATE_TEST_SUITE_P(Rejected, ParseTrayState, testing::ValuesIn(table_named(state_tables(), "Rejected")), case_name);

class ParseMenuEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ParseMenuEntry, ReadsOrRejects) { EXPECT_EQ(parse_menu_entry(json::parse(GetParam().text)), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Accepted, ParseMenuEntry, testing::ValuesIn(table_named(entry_tables(), "Accepted")), case_name);
INSTANTIATE_TEST_SUITE_P(Rejected, ParseMenuEntry, testing::ValuesIn(table_named(entry_tables(), "Rejected")), case_name);

// A value built in memory, not parsed from a line, can nest entries without limit;
// reading it is refused instead of recursing that deep.
TEST(ParseMenuEntryDepth, DeeplyBuiltValueIsRefusedWithoutRecursingThatDeep) {
  json value = json::array({"leaf", "Leaf", true});
  for (int i = 0; i < 200000; ++i) {
    value = json::array({std::string("e").append(std::to_string(i)), "E", true, "", false, json::array({std::move(value)})});
  }
  EXPECT_EQ(parse_menu_entry(value), std::nullopt);
  EXPECT_EQ(parse_tray_state(json::array({"ready", "ready", "t", json::array({std::move(value)})})), std::nullopt);
}

}  // namespace
}  // namespace quill::test
