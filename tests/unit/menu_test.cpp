#include "tray/menu.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "test_menus.hpp"
#include "tray/diagnostics.hpp"
#include "tests/support/case_name.hpp"
#include "tray/fake/platform.hpp"

namespace quill {
namespace {

using test::disabled;
using test::item;
using test::separator;
using test::submenu;
using Lines = std::vector<std::string>;

const std::string FAILED_LINE = "Quillmere tray menu update failed; retaining the previous menu\n";
const std::string NOT_READY_LINE = "Quillmere tray menu is not ready; retaining the previous menu\n";

// ---- Shape ---------------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  std::vector<MenuEntry> entries;
  Lines shape;
};

class MenuShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(MenuShape, ListsEveryEntryInWalkOrder) { EXPECT_EQ(menu_shape_of(GetParam().entries), GetParam().shape); }

INSTANTIATE_TEST_SUITE_P(
    Table, MenuShape,
    testing::Values(
        ShapeCase{"item", {item("settings", "Settings", "settings")}, {"settings:false:0"}},
        ShapeCase{"separator_with_text", {separator("sep", "text")}, {"sep:true:0"}},
        ShapeCase{"submenu_then_children",
                  {submenu("tools", "Tools", {item("a", "A"), separator("b"), item("c", "C")})},
                  {"tools:false:3", "a:false:0", "b:true:0", "c:false:0"}},
        ShapeCase{"children_before_next_top_level",
                  {item("a", "A"), submenu("s", "S", {item("x", "X"), item("y", "Y")}), item("b", "B")},
                  {"a:false:0", "s:false:2", "x:false:0", "y:false:0", "b:false:0"}},
        ShapeCase{"id_not_escaped", {item("a:b\"c", "A")}, {"a:b\"c:false:0"}},
        ShapeCase{"ten_children", {submenu("s", "S", std::vector<MenuEntry>(10, item("x", "X")))},
                  {"s:false:10", "x:false:0", "x:false:0", "x:false:0", "x:false:0", "x:false:0", "x:false:0",
                   "x:false:0", "x:false:0", "x:false:0", "x:false:0"}},
        ShapeCase{"empty", {}, {}}),
    test::case_name);

TEST(MenuShapeOf, IgnoresTextEnabledAndAction) {
  std::vector<MenuEntry> before{item("a", "A", "one"), submenu("s", "S", {item("x", "X", "x")})};
  std::vector<MenuEntry> after{disabled(item("a", "Other", "two")), submenu("s", "T", {item("x", "Y", "")}, false)};
  EXPECT_EQ(menu_shape_of(before), menu_shape_of(after));
}

// ---- Building and updating -------------------------------------------------------------------

// A menu state against the fake facilities, with an icon to attach to and standard error
// captured.
class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    set_diagnostic_output(&err);
    auto created = icons.create_icon("tip", nullptr);
    icon = std::move(std::get<std::unique_ptr<TrayIcon>>(created));
  }
  void TearDown() override { set_diagnostic_output(nullptr); }

  // Applies a state's menu and keeps the state, as the controller does.
  void apply(const std::vector<MenuEntry>& entries, bool with_icon = true) {
    apply_menu(menu, menus, with_icon ? icon.get() : nullptr, entries);
    stored = test::state(entries);
  }

  // The attached menu as lines; empty when none is attached.
  Lines shown() {
    auto attached = icons.icons.back()->attached_menu.lock();
    return attached ? fake::render_menu(*attached) : Lines{};
  }

  int attachments() { return icons.icons.back()->menus_attached; }
  fake::MenuLedger& ledger() { return menus.ledger(); }

  // The native id of an entry's item in the attached menu, or "" when there is none.
  std::string native(const std::string& entry_id) { return native_id_of(menu, entry_id).value_or(""); }

  // The action an exercise of entry_id resolves to; "(nothing)" when it resolves to nothing.
  std::string exercise(const std::string& entry_id) {
    std::optional<std::string> id = native_id_of(menu, entry_id);
    if (!id) return "(nothing)";
    return click_resolves_to(*id);
  }

  // The action an activation of native_id resolves to; "(nothing)" when nothing.
  std::string click_resolves_to(const std::string& native_id) {
    const MenuEntry* entry = find_activated_entry(menu, stored, native_id);
    return entry != nullptr ? entry->action : "(nothing)";
  }

  fake::StringOutput err;
  fake::FakeMenuFacility menus;
  fake::FakeIconFacility icons{nullptr};
  std::unique_ptr<TrayIcon> icon;
  MenuState menu;
  std::optional<TrayState> stored;
};

TEST_F(MenuTest, FirstStateBuildsEveryKindOfEntry) {
  apply(test::full_menu());
  EXPECT_EQ(shown(), (Lines{
                         "item 1 Settings",
                         "item 2 No action",
                         "item 3 Switched off (disabled)",
                         "separator",
                         "submenu Tools",
                         "  item 4 Open logs",
                         "  separator",
                         "  item 5 Quiet (disabled)",
                         "submenu Closed (disabled)",
                         "  item 6 Hidden",
                         "item 7 Quit",
                     }));
  EXPECT_EQ(attachments(), 1);
  EXPECT_EQ(err.text, "");
  EXPECT_EQ(menu.menu_shape, menu_shape_of(test::full_menu()));

  Lines item_ids, submenu_ids;
  for (const auto& [id, handle] : menu.items_by_id) item_ids.push_back(id);
  for (const auto& [id, handle] : menu.submenus_by_id) submenu_ids.push_back(id);
  EXPECT_EQ(item_ids, (Lines{"blank", "hidden", "logs", "off", "quiet", "quit", "settings"}));
  EXPECT_EQ(submenu_ids, (Lines{"closed", "tools"}));
}

TEST_F(MenuTest, TextsAreFittedToSixtyFourCharactersWhenBuiltAndUpdated) {
  const std::string ellipsis = "\xe2\x80\xa6";
  apply({item("a", std::string(65, 'a')), submenu("s", std::string(70, 's'), {item("x", std::string(64, 'x'))})});
  EXPECT_EQ(shown(), (Lines{"item 1 " + std::string(63, 'a') + ellipsis, "submenu " + std::string(63, 's') + ellipsis,
                            "  item 2 " + std::string(64, 'x')}));

  apply({item("a", std::string(64, 'b')), submenu("s", std::string(66, 't'), {item("x", std::string(65, 'y'))})});
  EXPECT_EQ(shown(), (Lines{"item 1 " + std::string(64, 'b'), "submenu " + std::string(63, 't') + ellipsis,
                            "  item 2 " + std::string(63, 'y') + ellipsis}));
}

TEST_F(MenuTest, SameListAgainUpdatesInPlaceWithoutRebuilding) {
  apply(test::full_menu());
  Lines before = shown();
  int updates_before = std::static_pointer_cast<fake::FakeItem>(menu.items_by_id.at("settings"))->updates;

  apply(test::full_menu());
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(ledger().menus_created, 1);
  EXPECT_EQ(attachments(), 1);
  EXPECT_EQ(err.text, "");
  // Texts and enabled states are set again all the same.
  EXPECT_EQ(std::static_pointer_cast<fake::FakeItem>(menu.items_by_id.at("settings"))->updates, updates_before + 2);
}

TEST_F(MenuTest, ChangedTextsEnabledStatesAndActionsUpdateTheSameItems) {
  apply(test::full_menu());
  EXPECT_EQ(exercise("settings"), "settings");

  std::vector<MenuEntry> changed = test::full_menu();
  changed[0] = disabled(item("settings", "Preferences", "settings"));
  changed[1] = item("blank", "Now with action", "act");
  changed[2] = item("off", "Switched on", "on");
  changed[3] = separator("sep-top", "other ignored text");
  changed[4].text = "Utilities";
  changed[4].enabled = false;
  changed[4].children[0].action = "journal";
  changed[5].enabled = true;
  changed[5].text = "Opened";
  apply(changed);

  EXPECT_EQ(shown(), (Lines{
                         "item 1 Preferences (disabled)",
                         "item 2 Now with action",
                         "item 3 Switched on",
                         "separator",
                         "submenu Utilities (disabled)",
                         "  item 4 Open logs",
                         "  separator",
                         "  item 5 Quiet (disabled)",
                         "submenu Opened",
                         "  item 6 Hidden",
                         "item 7 Quit",
                     }));
  EXPECT_EQ(ledger().menus_created, 1);
  EXPECT_EQ(attachments(), 1);
  EXPECT_EQ(err.text, "");

  // The new actions and enabled states take effect at the next activation.
  EXPECT_EQ(exercise("settings"), "(nothing)");
  EXPECT_EQ(exercise("blank"), "act");
  EXPECT_EQ(exercise("off"), "on");
  EXPECT_EQ(exercise("logs"), "(nothing)");  // its submenu is now disabled
  EXPECT_EQ(exercise("hidden"), "hidden");   // its submenu is now enabled
}

// ---- Rebuilds ----------------------------------------------------------------------------------

std::vector<MenuEntry> rebuild_base() {
  return {item("a", "A", "a"), separator("sep"), submenu("s", "S", {item("x", "X", "x"), item("y", "Y", "y")}),
          item("b", "B", "b")};
}

struct RebuildCase {
  const char* name;
  std::function<void(std::vector<MenuEntry>&)> change;
};

class MenuRebuild : public MenuTest, public testing::WithParamInterface<RebuildCase> {};

TEST_P(MenuRebuild, ReplacesTheMenuAndItsTables) {
  apply(rebuild_base());
  std::string old_a = native("a");
  ASSERT_NE(old_a, "");

  std::vector<MenuEntry> changed = rebuild_base();
  GetParam().change(changed);
  apply(changed);

  EXPECT_EQ(err.text, "");
  EXPECT_EQ(ledger().menus_created, 2);
  EXPECT_EQ(attachments(), 2);
  EXPECT_EQ(menu.menu_shape, menu_shape_of(changed));
  // The old menu and everything in it is released.
  EXPECT_EQ(ledger().menus_alive, 1);
  EXPECT_EQ(ledger().items_alive, static_cast<int>(menu.items_by_id.size()));
  // Items of the replaced menu never resolve again.
  EXPECT_EQ(click_resolves_to(old_a), "(nothing)");
  EXPECT_NE(native("a"), old_a);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuRebuild,
    testing::Values(
        RebuildCase{"changed_id", [](auto& m) { m[0].id = "a2"; }},
        RebuildCase{"changed_order", [](auto& m) { std::swap(m[0], m[3]); }},
        RebuildCase{"added_entry", [](auto& m) { m.push_back(item("c", "C", "c")); }},
        RebuildCase{"removed_entry", [](auto& m) { m.pop_back(); }},
        RebuildCase{"added_child", [](auto& m) { m[2].children.push_back(item("z", "Z")); }},
        RebuildCase{"removed_child", [](auto& m) { m[2].children.pop_back(); }},
        RebuildCase{"changed_child_id", [](auto& m) { m[2].children[0].id = "x2"; }},
        RebuildCase{"item_to_separator", [](auto& m) { m[3].separator = true; }},
        RebuildCase{"separator_to_item", [](auto& m) { m[1].separator = false; }},
        RebuildCase{"child_to_separator", [](auto& m) { m[2].children[1].separator = true; }},
        RebuildCase{"submenu_to_item", [](auto& m) { m[2].children.clear(); }}),
    test::case_name);

// ---- Failed builds ------------------------------------------------------------------------------

// The old menu, and a new one of another shape that shares a, s and x with it but drops b.
std::vector<MenuEntry> failure_old() {
  return {item("a", "A", "a"), submenu("s", "S", {item("x", "X", "x"), separator("sep")}), item("b", "B", "b")};
}
std::vector<MenuEntry> failure_new() {
  return {disabled(item("a", "A2", "a2")), item("c", "C", "c"),
          submenu("s", "S2", {item("x", "X2", "x2"), separator("sep"), item("y", "Y", "y")}), item("d", "D", "d")};
}
constexpr int NEW_ITEMS = 5;  // a, c, x, y, d
constexpr int NEW_APPENDS = 7;

struct FailureCase {
  const char* name;
  // Makes one append of the next build fail; given the number of appends so far.
  std::function<void(fake::MenuLedger&, int)> arrange;
};

class MenuBuildFailure : public MenuTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(MenuBuildFailure, KeepsTheOldMenuWorkingWithTheNewState) {
  apply(failure_old());
  std::string old_a = native("a"), old_x = native("x"), old_b = native("b");
  auto old_tables = menu.items_by_id;
  int items_before = ledger().items_created;
  GetParam().arrange(ledger(), ledger().appends);

  apply(failure_new());

  EXPECT_EQ(err.text, FAILED_LINE);
  // The build went on past the failure, then was released whole.
  EXPECT_EQ(ledger().items_created, items_before + NEW_ITEMS);
  EXPECT_EQ(ledger().menus_alive, 1);
  EXPECT_EQ(ledger().items_alive, 3);
  EXPECT_EQ(ledger().submenus_alive, 1);
  EXPECT_EQ(ledger().separators_alive, 1);
  // The old menu stays, with the new texts and enabled states on the items it shares.
  EXPECT_EQ(attachments(), 1);
  EXPECT_EQ(menu.menu_shape, menu_shape_of(failure_old()));
  EXPECT_EQ(menu.items_by_id, old_tables);
  EXPECT_EQ(shown(),
            (Lines{"item " + old_a + " A2 (disabled)", "submenu S2", "  item " + old_x + " X2", "  separator",
                   "item " + old_b + " B"}));
  // Activations resolve against the new state through the old items.
  EXPECT_EQ(click_resolves_to(old_x), "x2");
  EXPECT_EQ(click_resolves_to(old_a), "(nothing)");  // disabled now
  EXPECT_EQ(click_resolves_to(old_b), "(nothing)");  // no longer in the state
  EXPECT_EQ(exercise("c"), "(nothing)");             // never built

  // The next state of the same list tries the whole build again.
  ledger().fail_append_number.reset();
  ledger().fail_appends_of.clear();
  ledger().fail_separator_appends = false;
  apply(failure_new());
  EXPECT_EQ(err.text, FAILED_LINE);
  EXPECT_EQ(attachments(), 2);
  EXPECT_EQ(exercise("c"), "c");
  EXPECT_EQ(click_resolves_to(old_x), "(nothing)");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuBuildFailure,
    testing::Values(
        FailureCase{"first_append", [](fake::MenuLedger& l, int so_far) { l.fail_append_number = so_far + 1; }},
        FailureCase{"last_append", [](fake::MenuLedger& l, int so_far) { l.fail_append_number = so_far + NEW_APPENDS; }},
        FailureCase{"top_level_item", [](fake::MenuLedger& l, int) { l.fail_appends_of = {"C"}; }},
        FailureCase{"child_item", [](fake::MenuLedger& l, int) { l.fail_appends_of = {"Y"}; }},
        FailureCase{"submenu", [](fake::MenuLedger& l, int) { l.fail_appends_of = {"S2"}; }},
        FailureCase{"separator", [](fake::MenuLedger& l, int) { l.fail_separator_appends = true; }}),
    test::case_name);

TEST_F(MenuTest, FailedFirstBuildLeavesNoMenu) {
  ledger().fail_appends_of = {"B"};
  apply(failure_old());
  EXPECT_EQ(err.text, FAILED_LINE);
  EXPECT_EQ(attachments(), 0);
  EXPECT_TRUE(menu.items_by_id.empty());
  EXPECT_TRUE(menu.submenus_by_id.empty());
  EXPECT_TRUE(menu.menu_shape.empty());
  EXPECT_EQ(ledger().items_alive, 0);
  EXPECT_EQ(exercise("a"), "(nothing)");
}

// ---- No icon yet --------------------------------------------------------------------------------

TEST_F(MenuTest, WithoutAnIconEachStateWritesTheNotReadyLineAndAttachesNothing) {
  apply(failure_old(), false);
  EXPECT_EQ(err.text, NOT_READY_LINE);
  apply(failure_old(), false);
  EXPECT_EQ(err.text, NOT_READY_LINE + NOT_READY_LINE);
  EXPECT_EQ(attachments(), 0);
  EXPECT_TRUE(menu.items_by_id.empty());
  EXPECT_TRUE(menu.menu_shape.empty());
  EXPECT_EQ(ledger().menus_alive, 0);
  EXPECT_EQ(ledger().items_alive, 0);

  // Once the icon exists the same list builds.
  apply(failure_old());
  EXPECT_EQ(err.text, NOT_READY_LINE + NOT_READY_LINE);
  EXPECT_EQ(attachments(), 1);
  EXPECT_EQ(exercise("x"), "x");
}

TEST_F(MenuTest, AFailedBuildWithoutAnIconWritesOnlyTheFailedLine) {
  ledger().fail_appends_of = {"A"};
  apply(failure_old(), false);
  EXPECT_EQ(err.text, FAILED_LINE);
}

// ---- Resolving activations ----------------------------------------------------------------------

struct ResolveCase {
  const char* entry_id;
  const char* action;  // "(nothing)" when it resolves to nothing
};

class MenuResolve : public MenuTest, public testing::WithParamInterface<ResolveCase> {};

TEST_P(MenuResolve, ExercisingAnEntryIdResolvesLikeAClick) {
  apply(test::full_menu());
  EXPECT_EQ(exercise(GetParam().entry_id), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(Table, MenuResolve,
                         testing::Values(ResolveCase{"settings", "settings"}, ResolveCase{"quit", "quit"},
                                         ResolveCase{"logs", "logs"},           // child of an open submenu
                                         ResolveCase{"blank", "(nothing)"},     // empty action
                                         ResolveCase{"off", "(nothing)"},       // disabled item
                                         ResolveCase{"quiet", "(nothing)"},     // disabled child
                                         ResolveCase{"hidden", "(nothing)"},    // child of a disabled submenu
                                         ResolveCase{"tools", "(nothing)"},     // submenu
                                         ResolveCase{"closed", "(nothing)"},    // disabled submenu
                                         ResolveCase{"sep-top", "(nothing)"},   // separator
                                         ResolveCase{"sep-tools", "(nothing)"}, // separator child
                                         ResolveCase{"unknown", "(nothing)"}, ResolveCase{"", "(nothing)"},
                                         ResolveCase{"Settings", "(nothing)"}),
                         test::case_name_by<&ResolveCase::entry_id>);

TEST_F(MenuTest, SubmenusAndSeparatorsHaveNoNativeId) {
  apply(test::full_menu());
  for (const char* id : {"tools", "closed", "sep-top", "sep-tools", "unknown"}) {
    EXPECT_EQ(native_id_of(menu, id), std::nullopt) << id;
  }
}

TEST_F(MenuTest, NothingResolvesBeforeAStateIsStored) {
  apply(test::full_menu());
  std::string settings = native("settings");
  stored.reset();
  EXPECT_EQ(click_resolves_to(settings), "(nothing)");
}

TEST_F(MenuTest, UnknownNativeIdsResolveToNothing) {
  apply(test::full_menu());
  for (const char* id : {"", "0", "99", "settings", "1 "}) EXPECT_EQ(click_resolves_to(id), "(nothing)") << id;
}

TEST_F(MenuTest, ASeparatorTakingTheIdOfARetainedItemNeverStandsForIt) {
  apply({item("a", "A", "a"), item("b", "B", "b")});
  std::string old_a = native("a");
  ledger().fail_appends_of = {"C"};
  // A separator may carry an action; it is still no item of the state, so the retained
  // item under its id reports nothing (and keeps its text).
  MenuEntry separator_with_action = separator("a", "sep text");
  separator_with_action.action = "sep-action";
  apply({separator_with_action, item("b", "B", "b"), item("c", "C", "c")});
  EXPECT_EQ(err.text, FAILED_LINE);
  EXPECT_EQ(click_resolves_to(old_a), "(nothing)");
  EXPECT_EQ(shown()[0], "item " + old_a + " A");
}

// Lists that validation refuses never reach the menu; should one slip through, nothing breaks.
TEST_F(MenuTest, MalformedListsAreHandledWithoutHarm) {
  MenuEntry deep = submenu("s", "S", {submenu("t", "T", {item("u", "U", "u")})});
  apply({deep, item("a", "A", "a"), item("a", "Again", "again")});
  EXPECT_EQ(shown(), (Lines{"submenu S", "  item 1 T", "item 2 A", "item 3 Again"}));
  EXPECT_EQ(exercise("u"), "(nothing)");

  apply({});
  EXPECT_EQ(shown(), Lines{});
  EXPECT_EQ(exercise("a"), "(nothing)");
}

}  // namespace
}  // namespace quill
