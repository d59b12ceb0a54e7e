#include "tray/protocol/messages.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <nlohmann/json.hpp>

namespace quill {
namespace {

using nlohmann::json;

MenuEntry entry(std::string id, std::string text, bool enabled, std::string action = "", bool separator = false,
                std::vector<MenuEntry> children = {}) {
  return MenuEntry{std::move(id), std::move(text), enabled, std::move(action), separator, std::move(children)};
}

TrayState state(std::string status, std::string icon_status, std::string tooltip, std::vector<MenuEntry> menu) {
  return TrayState{std::move(status), std::move(icon_status), std::move(tooltip), std::move(menu)};
}

const MenuEntry PLAIN_A = entry("a", "A", true);

// ---- TrayState ----

struct StateCase {
  const char* name;
  const char* text;
  std::optional<TrayState> expected;  // nothing: rejected
};

// Names a case in failure messages.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ParseTrayState : public testing::TestWithParam<StateCase> {};

TEST_P(ParseTrayState, ReadsOrRejects) {
  EXPECT_EQ(parse_tray_state(json::parse(GetParam().text)), GetParam().expected);
}


INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseTrayState,
    testing::Values(
        StateCase{"object_form", R"({"status":"ready","iconStatus":"busy","tooltip":"tip","menu":[{"id":"a","text":"A","enabled":true}]})",
                  state("ready", "busy", "tip", {PLAIN_A})},
        StateCase{"array_form", R"(["ready","ready","tip",[["a","A",true]]])", state("ready", "ready", "tip", {PLAIN_A})},
        StateCase{"object_state_array_entries", R"({"menu":[["a","A",true],["b","B",false,"go"]],"tooltip":"","iconStatus":"x","status":"y"})",
                  state("y", "x", "", {PLAIN_A, entry("b", "B", false, "go")})},
        StateCase{"array_state_object_entries", R"(["busy","stopped","t",[{"enabled":false,"text":"T","id":"i"}]])",
                  state("busy", "stopped", "t", {entry("i", "T", false)})},
        StateCase{"mixed_at_every_level",
                  R"(["busy","busy","t",[{"id":"p","text":"P","enabled":true,"children":[["c1","C1",true,"x"],{"id":"c2","text":"C2","enabled":false,"separator":true}]}]])",
                  state("busy", "busy", "t",
                        {entry("p", "P", true, "", false, {entry("c1", "C1", true, "x"), entry("c2", "C2", false, "", true)})})},
        StateCase{"unknown_members_skipped_whatever_their_value",
                  R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],
                      "extra":{"numbers":[1,2.5,-3e2]},"nothing":null,"Status":5,"icon_status":false,"menu ":{}})",
                  state("ready", "ready", "t", {PLAIN_A})},
        StateCase{"escaped_key_names_the_field", R"({"\u0073tatus":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]]})",
                  state("ready", "ready", "t", {PLAIN_A})},
        StateCase{"reading_does_not_validate", R"({"status":" Nope","iconStatus":"","tooltip":"t","menu":[]})",
                  state(" Nope", "", "t", {})},
        StateCase{"texts_kept_as_they_stand", R"(["ready","ready"," \u00e9\t\u0000 ",[[" a ","",true]]])",
                  state("ready", "ready", std::string(" \xc3\xa9\t\0 ", 6), {entry(" a ", "", true)})}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseTrayState,
    testing::Values(
        StateCase{"null", "null", std::nullopt}, StateCase{"boolean", "true", std::nullopt},
        StateCase{"number", "4", std::nullopt}, StateCase{"string", R"("ready")", std::nullopt},
        StateCase{"empty_array", "[]", std::nullopt},
        StateCase{"array_of_three", R"(["ready","ready","t"])", std::nullopt},
        StateCase{"array_of_five", R"(["ready","ready","t",[],"more"])", std::nullopt},
        StateCase{"missing_status", R"({"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"missing_icon_status", R"({"status":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"missing_tooltip", R"({"status":"ready","iconStatus":"ready","menu":[]})", std::nullopt},
        StateCase{"missing_menu", R"({"status":"ready","iconStatus":"ready","tooltip":"t"})", std::nullopt},
        StateCase{"field_in_other_case", R"({"Status":"ready","iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"field_with_underscore", R"({"status":"ready","icon_status":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"status_null", R"({"status":null,"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"status_number", R"({"status":1,"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        StateCase{"tooltip_boolean", R"({"status":"ready","iconStatus":"ready","tooltip":false,"menu":[]})", std::nullopt},
        StateCase{"menu_object", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":{}})", std::nullopt},
        StateCase{"menu_null", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":null})", std::nullopt},
        StateCase{"menu_string", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":"[]"})", std::nullopt},
        StateCase{"menu_element_null", R"(["ready","ready","t",[null]])", std::nullopt},
        StateCase{"one_bad_element_of_many", R"(["ready","ready","t",[["a","A",true],["b","B"]]])", std::nullopt},
        StateCase{"bad_grandchild", R"(["ready","ready","t",[["a","A",true,"",false,[["b","B",true,"",false,[["c","C",1]]]]]]])", std::nullopt},
        StateCase{"array_form_null_element", R"([null,"ready","t",[]])", std::nullopt},
        StateCase{"array_form_wrong_order", R"([[],"ready","ready","t"])", std::nullopt}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// ---- MenuEntry ----

struct EntryCase {
  const char* name;
  const char* text;
  std::optional<MenuEntry> expected;  // nothing: rejected
};

// Names a case in failure messages.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ParseMenuEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(ParseMenuEntry, ReadsOrRejects) {
  EXPECT_EQ(parse_menu_entry(json::parse(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, ParseMenuEntry,
    testing::Values(
        EntryCase{"object_defaults", R"({"id":"a","text":"A","enabled":true})", PLAIN_A},
        EntryCase{"object_all_fields",
                  R"({"id":"a","text":"A","enabled":false,"action":"logs","separator":true,"children":[["c","C",true]]})",
                  entry("a", "A", false, "logs", true, {entry("c", "C", true)})},
        EntryCase{"object_unknown_members", R"({"id":"a","text":"A","enabled":true,"Enabled":1,"kind":null,"x":[{}]})", PLAIN_A},
        EntryCase{"array_of_three", R"(["a","A",true])", PLAIN_A},
        EntryCase{"array_of_four", R"(["a","A",true,"quit"])", entry("a", "A", true, "quit")},
        EntryCase{"array_of_five", R"(["a","A",true,"",true])", entry("a", "A", true, "", true)},
        EntryCase{"array_of_six", R"(["a","A",true,"",false,[{"id":"c","text":"C","enabled":false}]])",
                  entry("a", "A", true, "", false, {entry("c", "C", false)})},
        EntryCase{"empty_children", R"({"id":"a","text":"A","enabled":true,"children":[]})", PLAIN_A},
        EntryCase{"separator_needs_no_more", R"({"id":"s","text":"","enabled":false,"separator":true})",
                  entry("s", "", false, "", true)},
        EntryCase{"grandchildren_are_read", R"(["a","A",true,"",false,[["b","B",true,"",false,[["c","C",true]]]]])",
                  entry("a", "A", true, "", false, {entry("b", "B", true, "", false, {entry("c", "C", true)})})}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseMenuEntry,
    testing::Values(
        EntryCase{"null", "null", std::nullopt}, EntryCase{"string", R"("a")", std::nullopt},
        EntryCase{"boolean", "false", std::nullopt}, EntryCase{"number", "0", std::nullopt},
        EntryCase{"action_null", R"({"id":"a","text":"A","enabled":true,"action":null})", std::nullopt},
        EntryCase{"action_number", R"({"id":"a","text":"A","enabled":true,"action":1})", std::nullopt},
        EntryCase{"enabled_one", R"({"id":"a","text":"A","enabled":1})", std::nullopt},
        EntryCase{"enabled_string", R"({"id":"a","text":"A","enabled":"true"})", std::nullopt},
        EntryCase{"enabled_null", R"({"id":"a","text":"A","enabled":null})", std::nullopt},
        EntryCase{"enabled_missing", R"({"id":"a","text":"A"})", std::nullopt},
        EntryCase{"id_missing", R"({"text":"A","enabled":true})", std::nullopt},
        EntryCase{"text_missing", R"({"id":"a","enabled":true})", std::nullopt},
        EntryCase{"id_number", R"({"id":7,"text":"A","enabled":true})", std::nullopt},
        EntryCase{"text_array", R"({"id":"a","text":["A"],"enabled":true})", std::nullopt},
        EntryCase{"separator_null", R"({"id":"a","text":"A","enabled":true,"separator":null})", std::nullopt},
        EntryCase{"separator_zero", R"({"id":"a","text":"A","enabled":true,"separator":0})", std::nullopt},
        EntryCase{"separator_string", R"({"id":"a","text":"A","enabled":true,"separator":"false"})", std::nullopt},
        EntryCase{"children_null", R"({"id":"a","text":"A","enabled":true,"children":null})", std::nullopt},
        EntryCase{"children_object", R"({"id":"a","text":"A","enabled":true,"children":{}})", std::nullopt},
        EntryCase{"children_bad_element", R"({"id":"a","text":"A","enabled":true,"children":[["c","C"]]})", std::nullopt},
        EntryCase{"array_of_two", R"(["a","A"])", std::nullopt},
        EntryCase{"array_of_seven", R"(["a","A",true,"",false,[],"more"])", std::nullopt},
        EntryCase{"array_null_does_not_skip", R"(["a","A",true,null,true])", std::nullopt},
        EntryCase{"array_separator_null", R"(["a","A",true,"",null])", std::nullopt},
        EntryCase{"array_children_null", R"(["a","A",true,"",false,null])", std::nullopt},
        EntryCase{"array_wrong_order", R"(["a",true,"A"])", std::nullopt}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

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
}  // namespace quill
