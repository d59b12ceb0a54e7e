#include "tray/protocol/validation.hpp"

#include <gtest/gtest.h>

#include "tests/support/case_name.hpp"
#include "tests/unit/protocol_cases.hpp"

namespace quill::test {
namespace {

class ValidateState : public testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateState, AcceptsOnlyStatesThatMeetEveryRule) { EXPECT_EQ(validate_state(GetParam().state), GetParam().valid); }

// The cases of the validation table called name.
std::vector<ValidationCase> table(const std::string& name) { return table_named(validation_tables(), name); }

INSTANTIATE_TEST_SUITE_P(EveryStatusWord, ValidateState, testing::ValuesIn(table("EveryStatusWord")), case_name);
INSTANTIATE_TEST_SUITE_P(Statuses, ValidateState, testing::ValuesIn(table("Statuses")), case_name);
INSTANTIATE_TEST_SUITE_P(MenuSize, ValidateState, testing::ValuesIn(table("MenuSize")), case_name);
INSTANTIATE_TEST_SUITE_P(Submenus, ValidateState, testing::ValuesIn(table("Submenus")), case_name);
INSTANTIATE_TEST_SUITE_P(Ids, ValidateState, testing::ValuesIn(table("Ids")), case_name);
INSTANTIATE_TEST_SUITE_P(FreeTexts, ValidateState, testing::ValuesIn(table("FreeTexts")), case_name);

}  // namespace
}  // namespace quill::test
