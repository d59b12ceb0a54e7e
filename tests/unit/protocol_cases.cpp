#include "tests/unit/protocol_cases.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "tray/protocol/validation.hpp"

namespace quill::test {
namespace {

// ---- Builders for the validate_state tables ----

// prefix followed by the number, as an id.
std::string numbered(std::string prefix, std::size_t number) { return prefix.append(std::to_string(number)); }

// An enabled plain entry with no action.
MenuEntry plain(std::string id) { return MenuEntry{std::move(id), "Text", true, "", false, {}}; }

// A separator entry with no action.
MenuEntry separator_entry(std::string id) {
  MenuEntry e = plain(std::move(id));
  e.separator = true;
  return e;
}

// The entry with its action set.
MenuEntry with_action(MenuEntry e, std::string action) {
  e.action = std::move(action);
  return e;
}

// A submenu entry with `count` plain children, ids "<id>.0", "<id>.1", ...
MenuEntry submenu(std::string id, std::size_t count) {
  MenuEntry e = plain(id);
  for (std::size_t i = 0; i < count; ++i) e.children.push_back(plain(numbered(id + ".", i)));
  return e;
}

// A submenu entry with the given children.
MenuEntry submenu_of(std::string id, std::vector<MenuEntry> children) {
  MenuEntry e = plain(std::move(id));
  e.children = std::move(children);
  return e;
}

// `count` plain top-level entries, ids "t0", "t1", ...
std::vector<MenuEntry> plains(std::size_t count) {
  std::vector<MenuEntry> menu;
  for (std::size_t i = 0; i < count; ++i) menu.push_back(plain(numbered("t", i)));
  return menu;
}

// A state with the given menu and status words.
TrayState state_of(std::vector<MenuEntry> menu, std::string status = "ready", std::string icon_status = "ready") {
  return TrayState{std::move(status), std::move(icon_status), "Tooltip", std::move(menu)};
}

// 20 top-level entries whose children add up to `children` (spread over the first ones).
TrayState twenty_with_children(std::size_t children) {
  std::vector<MenuEntry> menu = plains(20);
  for (std::size_t i = 0; children > 0; ++i, children -= std::min<std::size_t>(children, 3)) {
    menu[i] = submenu(menu[i].id, std::min<std::size_t>(children, 3));
  }
  return state_of(std::move(menu));
}

const std::string FOUR_BYTE_CHARACTER = "\xf0\x9f\x98\x80";

// piece written times times.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Each status word in each of the two fields.
std::vector<ValidationCase> status_word_cases() {
  std::vector<ValidationCase> cases;
  for (std::string_view word : STATUS_WORDS) {
    cases.push_back({"status_" + std::string(word), state_of(plains(1), std::string(word), "busy"), true});
    cases.push_back({"icon_status_" + std::string(word), state_of(plains(1), "busy", std::string(word)), true});
  }
  return cases;
}

// A submenu entry that is also a separator.
MenuEntry submenu_with_separator_flag() {
  MenuEntry e = submenu("s", 1);
  e.separator = true;
  return e;
}

// A disabled submenu whose children are a separator, an item with an action and a disabled item.
MenuEntry disabled_submenu_of_mixed_children() {
  MenuEntry e = submenu_of("p", {separator_entry("p.sep"), with_action(plain("p.go"), "settings"), plain("p.off")});
  e.enabled = false;
  e.children[2].enabled = false;
  return e;
}

// A state whose tooltip and texts are all empty.
TrayState empty_texts() {
  TrayState s = state_of({plain("a"), submenu_of("p", {plain("c")})});
  s.tooltip.clear();
  s.menu[0].text.clear();
  s.menu[1].text.clear();
  s.menu[1].children[0].text.clear();
  return s;
}

// ---- Builders for the parse tables ----

// A menu entry from its six fields.
MenuEntry entry(std::string id, std::string text, bool enabled, std::string action = "", bool separator = false,
                std::vector<MenuEntry> children = {}) {
  return MenuEntry{std::move(id), std::move(text), enabled, std::move(action), separator, std::move(children)};
}

// A state from its four fields.
TrayState state(std::string status, std::string icon_status, std::string tooltip, std::vector<MenuEntry> menu) {
  return TrayState{std::move(status), std::move(icon_status), std::move(tooltip), std::move(menu)};
}

const MenuEntry PLAIN_A = entry("a", "A", true);

}  // namespace

std::vector<CaseTable<ValidationCase>> validation_tables() {
  return {
      {"EveryStatusWord", status_word_cases()},
      {"Statuses",
       {{"stopped_beside_suspended", state_of(plains(1), "stopped", "suspended"), true},
        {"status_unknown", state_of(plains(1), "idle", "ready"), false},
        {"status_capitalised", state_of(plains(1), "Ready", "ready"), false},
        {"status_leading_blank", state_of(plains(1), " ready", "ready"), false},
        {"status_trailing_blank", state_of(plains(1), "ready ", "ready"), false},
        {"status_empty", state_of(plains(1), "", "ready"), false},
        {"status_with_nul", state_of(plains(1), std::string("ready\0", 6), "ready"), false},
        {"icon_status_in_capitals", state_of(plains(1), "ready", "READY"), false},
        {"icon_status_unknown", state_of(plains(1), "ready", "error"), false}}},
      {"MenuSize",
       {{"empty_menu", state_of({}), false},
        {"one_entry", state_of(plains(1)), true},
        {"twenty_top_level", state_of(plains(20)), true},
        {"twenty_one_top_level", state_of(plains(21)), false},
        {"twenty_and_twelve_children", twenty_with_children(12), true},
        {"twenty_and_thirteen_children", twenty_with_children(13), false},
        {"two_with_thirty_children", state_of({plain("a"), submenu("b", 30)}), true},
        {"two_with_thirty_one_children", state_of({plain("a"), submenu("b", 31)}), false},
        {"one_with_thirty_one_children", state_of({submenu("b", 31)}), true},
        {"one_with_thirty_two_children", state_of({submenu("b", 32)}), false}}},
      {"Submenus",
       {{"submenu_that_is_a_separator", state_of({submenu_with_separator_flag()}), false},
        {"submenu_with_action", state_of({with_action(submenu("s", 1), "logs")}), false},
        {"child_with_children", state_of({submenu_of("p", {submenu("c", 1)})}), false},
        {"separator_with_action_and_no_children", state_of({with_action(separator_entry("s"), "logs")}), true},
        {"plain_entry_with_action", state_of({with_action(plain("a"), "quit")}), true},
        {"disabled_submenu_of_mixed_children", state_of({disabled_submenu_of_mixed_children()}), true}}},
      {"Ids",
       {{"id_of_64_bytes", state_of({plain(std::string(64, 'i'))}), true},
        {"id_of_65_bytes", state_of({plain(std::string(65, 'i'))}), false},
        {"empty_id", state_of({plain("")}), false},
        {"empty_child_id", state_of({submenu_of("p", {plain("")})}), false},
        {"child_id_of_65_bytes", state_of({submenu_of("p", {plain(std::string(65, 'c'))})}), false},
        {"sixteen_four_byte_characters", state_of({plain(repeated(FOUR_BYTE_CHARACTER, 16))}), true},
        {"seventeen_four_byte_characters", state_of({plain(repeated(FOUR_BYTE_CHARACTER, 17))}), false},
        {"two_separators_one_id", state_of({separator_entry("s"), plain("a"), separator_entry("s")}), false},
        {"child_repeats_earlier_top_level", state_of({plain("a"), submenu_of("p", {plain("a")})}), false},
        {"later_top_level_repeats_child", state_of({submenu_of("p", {plain("c")}), plain("c")}), false},
        {"child_repeats_its_parent", state_of({submenu_of("p", {plain("p")})}), false},
        {"children_of_two_parents_share_an_id", state_of({submenu_of("p", {plain("c")}), submenu_of("q", {plain("c")})}),
         false},
        {"ids_differing_in_case", state_of({plain("abc"), plain("ABC"), plain("Abc")}), true},
        {"ids_differing_in_trailing_blank", state_of({plain("a"), plain("a ")}), true}}},
      {"FreeTexts", {{"empty_tooltip_and_texts", empty_texts(), true}}},
  };
}

std::vector<CaseTable<StateCase>> state_tables() {
  return {
      {"Accepted",
       {{"object_form", R"({"status":"ready","iconStatus":"busy","tooltip":"tip","menu":[{"id":"a","text":"A","enabled":true}]})",
         state("ready", "busy", "tip", {PLAIN_A})},
        {"array_form", R"(["ready","ready","tip",[["a","A",true]]])", state("ready", "ready", "tip", {PLAIN_A})},
        {"object_state_array_entries", R"({"menu":[["a","A",true],["b","B",false,"go"]],"tooltip":"","iconStatus":"x","status":"y"})",
         state("y", "x", "", {PLAIN_A, entry("b", "B", false, "go")})},
        {"array_state_object_entries", R"(["busy","stopped","t",[{"enabled":false,"text":"T","id":"i"}]])",
         state("busy", "stopped", "t", {entry("i", "T", false)})},
        {"mixed_at_every_level",
         R"(["busy","busy","t",[{"id":"p","text":"P","enabled":true,"children":[["c1","C1",true,"x"],{"id":"c2","text":"C2","enabled":false,"separator":true}]}]])",
         state("busy", "busy", "t",
               {entry("p", "P", true, "", false, {entry("c1", "C1", true, "x"), entry("c2", "C2", false, "", true)})})},
        {"unknown_members_skipped_whatever_their_value",
         R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],
             "extra":{"numbers":[1,2.5,-3e2]},"nothing":null,"Status":5,"icon_status":false,"menu ":{}})",
         state("ready", "ready", "t", {PLAIN_A})},
        {"escaped_key_names_the_field", R"({"\u0073tatus":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]]})",
         state("ready", "ready", "t", {PLAIN_A})},
        {"last_of_duplicate_keys_counts", R"({"status":"busy","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],"status":"ready"})",
         state("ready", "ready", "t", {PLAIN_A})},
        {"reading_does_not_validate", R"({"status":" Nope","iconStatus":"","tooltip":"t","menu":[]})", state(" Nope", "", "t", {})},
        {"texts_kept_as_they_stand", R"(["ready","ready"," \u00e9\t\u0000 ",[[" a ","",true]]])",
         state("ready", "ready", std::string(" \xc3\xa9\t\0 ", 6), {entry(" a ", "", true)})}}},
      {"Rejected",
       {{"null", "null", std::nullopt},
        {"boolean", "true", std::nullopt},
        {"number", "4", std::nullopt},
        {"string", R"("ready")", std::nullopt},
        {"empty_array", "[]", std::nullopt},
        {"array_of_three", R"(["ready","ready","t"])", std::nullopt},
        {"array_of_five", R"(["ready","ready","t",[],"more"])", std::nullopt},
        {"missing_status", R"({"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"missing_icon_status", R"({"status":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"missing_tooltip", R"({"status":"ready","iconStatus":"ready","menu":[]})", std::nullopt},
        {"missing_menu", R"({"status":"ready","iconStatus":"ready","tooltip":"t"})", std::nullopt},
        {"field_in_other_case", R"({"Status":"ready","iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"field_with_underscore", R"({"status":"ready","icon_status":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"status_null", R"({"status":null,"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"status_number", R"({"status":1,"iconStatus":"ready","tooltip":"t","menu":[]})", std::nullopt},
        {"tooltip_boolean", R"({"status":"ready","iconStatus":"ready","tooltip":false,"menu":[]})", std::nullopt},
        {"menu_object", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":{}})", std::nullopt},
        {"menu_null", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":null})", std::nullopt},
        {"menu_string", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":"[]"})", std::nullopt},
        {"menu_element_null", R"(["ready","ready","t",[null]])", std::nullopt},
        {"one_bad_element_of_many", R"(["ready","ready","t",[["a","A",true],["b","B"]]])", std::nullopt},
        {"bad_grandchild", R"(["ready","ready","t",[["a","A",true,"",false,[["b","B",true,"",false,[["c","C",1]]]]]]])", std::nullopt},
        {"array_form_null_element", R"([null,"ready","t",[]])", std::nullopt},
        {"array_form_wrong_order", R"([[],"ready","ready","t"])", std::nullopt}}},
  };
}

std::vector<CaseTable<EntryCase>> entry_tables() {
  return {
      {"Accepted",
       {{"object_defaults", R"({"id":"a","text":"A","enabled":true})", PLAIN_A},
        {"object_all_fields",
         R"({"id":"a","text":"A","enabled":false,"action":"logs","separator":true,"children":[["c","C",true]]})",
         entry("a", "A", false, "logs", true, {entry("c", "C", true)})},
        {"object_unknown_members", R"({"id":"a","text":"A","enabled":true,"Enabled":1,"kind":null,"x":[{}]})", PLAIN_A},
        {"array_of_three", R"(["a","A",true])", PLAIN_A},
        {"array_of_four", R"(["a","A",true,"quit"])", entry("a", "A", true, "quit")},
        {"array_of_five", R"(["a","A",true,"",true])", entry("a", "A", true, "", true)},
        {"array_of_six", R"(["a","A",true,"",false,[{"id":"c","text":"C","enabled":false}]])",
         entry("a", "A", true, "", false, {entry("c", "C", false)})},
        {"empty_children", R"({"id":"a","text":"A","enabled":true,"children":[]})", PLAIN_A},
        {"separator_needs_no_more", R"({"id":"s","text":"","enabled":false,"separator":true})", entry("s", "", false, "", true)},
        {"grandchildren_are_read", R"(["a","A",true,"",false,[["b","B",true,"",false,[["c","C",true]]]]])",
         entry("a", "A", true, "", false, {entry("b", "B", true, "", false, {entry("c", "C", true)})})}}},
      {"Rejected",
       {{"null", "null", std::nullopt},
        {"string", R"("a")", std::nullopt},
        {"boolean", "false", std::nullopt},
        {"number", "0", std::nullopt},
        {"action_null", R"({"id":"a","text":"A","enabled":true,"action":null})", std::nullopt},
        {"action_number", R"({"id":"a","text":"A","enabled":true,"action":1})", std::nullopt},
        {"enabled_one", R"({"id":"a","text":"A","enabled":1})", std::nullopt},
        {"enabled_string", R"({"id":"a","text":"A","enabled":"true"})", std::nullopt},
        {"enabled_null", R"({"id":"a","text":"A","enabled":null})", std::nullopt},
        {"enabled_missing", R"({"id":"a","text":"A"})", std::nullopt},
        {"id_missing", R"({"text":"A","enabled":true})", std::nullopt},
        {"text_missing", R"({"id":"a","enabled":true})", std::nullopt},
        {"id_number", R"({"id":7,"text":"A","enabled":true})", std::nullopt},
        {"text_array", R"({"id":"a","text":["A"],"enabled":true})", std::nullopt},
        {"separator_null", R"({"id":"a","text":"A","enabled":true,"separator":null})", std::nullopt},
        {"separator_zero", R"({"id":"a","text":"A","enabled":true,"separator":0})", std::nullopt},
        {"separator_string", R"({"id":"a","text":"A","enabled":true,"separator":"false"})", std::nullopt},
        {"children_null", R"({"id":"a","text":"A","enabled":true,"children":null})", std::nullopt},
        {"children_object", R"({"id":"a","text":"A","enabled":true,"children":{}})", std::nullopt},
        {"children_bad_element", R"({"id":"a","text":"A","enabled":true,"children":[["c","C"]]})", std::nullopt},
        {"array_of_two", R"(["a","A"])", std::nullopt},
        {"array_of_seven", R"(["a","A",true,"",false,[],"more"])", std::nullopt},
        {"array_null_does_not_skip", R"(["a","A",true,null,true])", std::nullopt},
        {"array_separator_null", R"(["a","A",true,"",null])", std::nullopt},
        {"array_children_null", R"(["a","A",true,"",false,null])", std::nullopt},
        {"array_wrong_order", R"(["a",true,"A"])", std::nullopt}}},
  };
}

}  // namespace quill::test
