#include "tray/protocol/validation.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace quill {
namespace {

// prefix followed by the number, as an id.
std::string numbered(std::string prefix, std::size_t number) { return prefix.append(std::to_string(number)); }

MenuEntry item(std::string id) { return MenuEntry{std::move(id), "Text", true, "", false, {}}; }

MenuEntry separator(std::string id) {
  MenuEntry e = item(std::move(id));
  e.separator = true;
  return e;
}

MenuEntry with_action(MenuEntry e, std::string action) {
  e.action = std::move(action);
  return e;
}

// A submenu entry with `count` plain children, ids "<id>.0", "<id>.1", ...
MenuEntry submenu(std::string id, std::size_t count) {
  MenuEntry e = item(id);
  for (std::size_t i = 0; i < count; ++i) e.children.push_back(item(numbered(id + ".", i)));
  return e;
}

MenuEntry submenu_of(std::string id, std::vector<MenuEntry> children) {
  MenuEntry e = item(std::move(id));
  e.children = std::move(children);
  return e;
}

// `count` plain top-level entries, ids "t0", "t1", ...
std::vector<MenuEntry> items(std::size_t count) {
  std::vector<MenuEntry> menu;
  for (std::size_t i = 0; i < count; ++i) menu.push_back(item(numbered("t", i)));
  return menu;
}

TrayState state_of(std::vector<MenuEntry> menu, std::string status = "ready", std::string icon_status = "ready") {
  return TrayState{std::move(status), std::move(icon_status), "Tooltip", std::move(menu)};
}

// 20 top-level entries whose children add up to `children` (spread over the first ones).
TrayState twenty_with_children(std::size_t children) {
  std::vector<MenuEntry> menu = items(20);
  for (std::size_t i = 0; children > 0; ++i, children -= std::min<std::size_t>(children, 3)) {
    menu[i] = submenu(menu[i].id, std::min<std::size_t>(children, 3));
  }
  return state_of(std::move(menu));
}

const std::string FOUR_BYTE_CHARACTER = "\xf0\x9f\x98\x80";

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

struct ValidationCase {
  const char* name;
  TrayState state;
  bool valid;
};

// Names a case in failure messages.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ValidateState : public testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateState, AcceptsOnlyStatesThatMeetEveryRule) { EXPECT_EQ(validate_state(GetParam().state), GetParam().valid); }

std::vector<ValidationCase> status_cases() {
  std::vector<ValidationCase> cases;
  for (std::string_view word : STATUS_WORDS) {
    cases.push_back({"status_word", state_of(items(1), std::string(word), "busy"), true});
    cases.push_back({"icon_status_word", state_of(items(1), "busy", std::string(word)), true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStatusWord, ValidateState, testing::ValuesIn(status_cases()),
                         [](const testing::TestParamInfo<ValidationCase>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

INSTANTIATE_TEST_SUITE_P(
    Statuses, ValidateState,
    testing::Values(ValidationCase{"stopped_beside_suspended", state_of(items(1), "stopped", "suspended"), true},
                    ValidationCase{"status_unknown", state_of(items(1), "idle", "ready"), false},
                    ValidationCase{"status_capitalised", state_of(items(1), "Ready", "ready"), false},
                    ValidationCase{"status_leading_blank", state_of(items(1), " ready", "ready"), false},
                    ValidationCase{"status_trailing_blank", state_of(items(1), "ready ", "ready"), false},
                    ValidationCase{"status_empty", state_of(items(1), "", "ready"), false},
                    ValidationCase{"status_with_nul", state_of(items(1), std::string("ready\0", 6), "ready"), false},
                    ValidationCase{"icon_status_in_capitals", state_of(items(1), "ready", "READY"), false},
                    ValidationCase{"icon_status_unknown", state_of(items(1), "ready", "error"), false}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    MenuSize, ValidateState,
    testing::Values(ValidationCase{"empty_menu", state_of({}), false},
                    ValidationCase{"one_entry", state_of(items(1)), true},
                    ValidationCase{"twenty_top_level", state_of(items(20)), true},
                    ValidationCase{"twenty_one_top_level", state_of(items(21)), false},
                    ValidationCase{"twenty_and_twelve_children", twenty_with_children(12), true},
                    ValidationCase{"twenty_and_thirteen_children", twenty_with_children(13), false},
                    ValidationCase{"two_with_thirty_children", state_of({item("a"), submenu("b", 30)}), true},
                    ValidationCase{"two_with_thirty_one_children", state_of({item("a"), submenu("b", 31)}), false},
                    ValidationCase{"one_with_thirty_one_children", state_of({submenu("b", 31)}), true}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

MenuEntry submenu_with_separator_flag() {
  MenuEntry e = submenu("s", 1);
  e.separator = true;
  return e;
}

MenuEntry separator_with_action_no_children() { return with_action(separator("s"), "logs"); }

MenuEntry disabled_submenu_of_mixed_children() {
  MenuEntry e = submenu_of("p", {separator("p.sep"), with_action(item("p.go"), "settings"), item("p.off")});
  e.enabled = false;
  e.children[2].enabled = false;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    Submenus, ValidateState,
    testing::Values(ValidationCase{"submenu_that_is_a_separator", state_of({submenu_with_separator_flag()}), false},
                    ValidationCase{"submenu_with_action", state_of({with_action(submenu("s", 1), "logs")}), false},
                    ValidationCase{"child_with_children", state_of({submenu_of("p", {submenu("c", 1)})}), false},
                    ValidationCase{"separator_with_action_and_no_children", state_of({separator_with_action_no_children()}), true},
                    ValidationCase{"plain_entry_with_action", state_of({with_action(item("a"), "quit")}), true},
                    ValidationCase{"disabled_submenu_of_mixed_children", state_of({disabled_submenu_of_mixed_children()}), true}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Ids, ValidateState,
    testing::Values(ValidationCase{"id_of_64_bytes", state_of({item(std::string(64, 'i'))}), true},
                    ValidationCase{"id_of_65_bytes", state_of({item(std::string(65, 'i'))}), false},
                    ValidationCase{"empty_id", state_of({item("")}), false},
                    ValidationCase{"empty_child_id", state_of({submenu_of("p", {item("")})}), false},
                    ValidationCase{"child_id_of_65_bytes", state_of({submenu_of("p", {item(std::string(65, 'c'))})}), false},
                    ValidationCase{"sixteen_four_byte_characters", state_of({item(repeated(FOUR_BYTE_CHARACTER, 16))}), true},
                    ValidationCase{"seventeen_four_byte_characters", state_of({item(repeated(FOUR_BYTE_CHARACTER, 17))}), false},
                    ValidationCase{"two_separators_one_id", state_of({separator("s"), item("a"), separator("s")}), false},
                    ValidationCase{"child_repeats_earlier_top_level", state_of({item("a"), submenu_of("p", {item("a")})}), false},
                    ValidationCase{"later_top_level_repeats_child", state_of({submenu_of("p", {item("c")}), item("c")}), false},
                    ValidationCase{"child_repeats_its_parent", state_of({submenu_of("p", {item("p")})}), false},
                    ValidationCase{"children_of_two_parents_share_an_id",
                                   state_of({submenu_of("p", {item("c")}), submenu_of("q", {item("c")})}), false},
                    ValidationCase{"ids_differing_in_case", state_of({item("abc"), item("ABC"), item("Abc")}), true},
                    ValidationCase{"ids_differing_in_trailing_blank", state_of({item("a"), item("a ")}), true}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

TrayState empty_texts() {
  TrayState s = state_of({item("a"), submenu_of("p", {item("c")})});
  s.tooltip.clear();
  s.menu[0].text.clear();
  s.menu[1].text.clear();
  s.menu[1].children[0].text.clear();
  return s;
}

INSTANTIATE_TEST_SUITE_P(FreeTexts, ValidateState,
                         testing::Values(ValidationCase{"empty_tooltip_and_texts", empty_texts(), true}),
                         [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quill
