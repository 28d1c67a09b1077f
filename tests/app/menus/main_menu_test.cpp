// The main menu and its "tree" source on the simulated monitor: where the
// rows and columns stand, how a column splits and pages, the long press on
// the simulated clock, smart-key assignment, rebuilds that keep the focus,
// and what pressing the options of the tree does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/bindings/smart_keys.h"
#include "app/devices/wireless.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menus/main_menu.h"
#include "app/menus/main_menu_sources.h"
#include "menu_input.h"
#include "menus_fixture.h"
#include "sim/models/sim_wireless.h"
#include "smart_menu_stub.h"
#include "widget_probe.h"

namespace
{

// A smart-key menu that writes down what the menus ask of it; buttons 1
// to 8 stand for keys 0 to 7.
std::vector<std::string> smart_calls;
void fake_set_mode(int mode) { smart_calls.push_back("mode " + std::to_string(mode)); }
void fake_target(const smart_link_t *) {}
// The key-binding model bound a key.
void fake_bound(int index)
{
    const smart_link_t *link = smart_key_link(index);
    if (!link)
        return;
    std::string what = link->type == SMART_LINK_MENUPOINT ? std::string("menu ") + link->menu_point->uid
                       : link->type == SMART_LINK_FUNC    ? std::string("func ") + link->func->name
                                                          : "other";
    smart_calls.push_back("assign " + std::to_string(index) + " " + what);
}
void fake_flash(int index) { smart_calls.push_back("flash " + std::to_string(index)); }
void fake_page(int forward) { smart_calls.push_back(forward ? "page +" : "page -"); }
void fake_highlight(int, int) {}
void fake_nothing() {}
void fake_sunhood(int) {}
const smart_screen_t kFakeSmart = {fake_nothing,   fake_nothing, fake_set_mode, fake_target,
                                   fake_highlight, fake_flash,   fake_page,     smart_menu_stub_key,
                                   fake_nothing,   fake_bound,   fake_nothing,  fake_sunhood};

class main_menu_test : public menus_fixture
{
protected:
    ~main_menu_test() override
    {
        smart_screen_set(nullptr);
        smart_keys_uninit();
    }

    void open(hw_model model = HW_MODEL_UNKNOWN, int dev = 0)
    {
        start(model, dev);
        smart_calls.clear();
        press(); // a wheel release opens the main menu
        ASSERT_EQ(active_uid(), "main_menu");
    }
    std::string focus() { return main_menu_focus_text(); }
    rect_t focus_rect() { return where(main_menu_focus_widget()); }
    // Scrolls right through the focused level from its first item and
    // writes down every item's id and place, in order.
    std::vector<std::pair<std::string, rect_t>> walk_level()
    {
        scroll(-40);
        std::vector<std::pair<std::string, rect_t>> seen;
        for (int i = 0; i < 40; ++i) {
            seen.emplace_back(focus(), focus_rect());
            widget_t *before = main_menu_focus_widget();
            scroll(1);
            if (main_menu_focus_widget() == before)
                break;
        }
        return seen;
    }
};

TEST_F(main_menu_test, SectionRowAndGroupRowStandWhereTheyShould)
{
    open();
    EXPECT_EQ(focus(), "Input");
    const auto top = walk_level();
    ASSERT_EQ(top.size(), 9u);
    EXPECT_EQ(top[0].first, "back");
    EXPECT_EQ(top[0].second, (rect_t{{127, 379}, {50, 42}}));
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(top[size_t(k) + 1].second, (rect_t{{207 + 126 * k, 377}, {110, 46}})) << top[size_t(k) + 1].first;
    EXPECT_EQ(top[8].second, (rect_t{{1103, 379}, {50, 42}}));
    EXPECT_EQ(top[4].first, "look");

    // The Look group: two entries to its left, its own slot skipped.
    go_to("look");
    press();
    EXPECT_EQ(focus(), "Browse");
    const auto group = walk_level();
    ASSERT_EQ(group.size(), 6u);
    const int xs[] = {253, 333, 459, 711, 837, 977};
    const char *ids[] = {"back", "Browse", "lookedit_menu", "Send Out", "Settings", "back"};
    for (size_t i = 0; i < group.size(); ++i) {
        EXPECT_EQ(group[i].first, ids[i]);
        EXPECT_EQ(group[i].second.orig.x, xs[i]) << ids[i];
    }
}

TEST_F(main_menu_test, InputColumnsOnAnUnknownPanelWithoutDevelopmentOrWireless)
{
    open();
    press(); // into Input
    EXPECT_EQ(focus(), "input_sdi");
    const auto level = walk_level();
    const std::vector<std::pair<std::string, int>> expected = {
        {"back", 139},       {"input_sdi", 185},   {"input_sdi2", 231}, {"input_hdmi", 277}, {"input_composite", 323},
        {"output_sdi", 441}, {"output_hdmi", 487}, {"back", 533}};
    ASSERT_EQ(level.size(), expected.size());
    for (size_t i = 0; i < level.size(); ++i) {
        EXPECT_EQ(level[i].first, expected[i].first);
        EXPECT_EQ(level[i].second.orig.x, 524) << level[i].first;
        EXPECT_EQ(level[i].second.orig.y, expected[i].second) << level[i].first;
    }
}

TEST_F(main_menu_test, DevelopmentRowsAndModelRowsReachTheColumns)
{
    open(HW_MODEL_SB, 1);
    press();
    const auto level = walk_level();
    std::vector<std::string> ids;
    for (auto &[id, r] : level)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"back", "input_sdi", "input_hdmi", "input_composite", "input_sdi_wireless",
                                             "output_sdi", "output_hdmi", "back"}));
}

// Tree sections of real functions for the column rules.
constexpr const char *kNames[] = {"waveform",       "vectorscope",  "ycbcr_parade", "rgb_parade",
                                  "luma_histogram", "focus_assist", "peaking",      "false_color",
                                  "zebra1",         "zebra2",       "pixel_zoom",   "anamorphic"};
constexpr tree_component_ref_t kRefs[] = {{0, kNames[0]}, {0, kNames[1]}, {0, kNames[2]},  {0, kNames[3]},
                                          {0, kNames[4]}, {0, kNames[5]}, {0, kNames[6]},  {0, kNames[7]},
                                          {0, kNames[8]}, {0, kNames[9]}, {0, kNames[10]}, {0, kNames[11]}};
#define ROW(i, flags)                                                                                                  \
    {                                                                                                                  \
        TREE_ROW_COMPONENT, &kRefs[i], nullptr, flags                                                                  \
    }
const tree_row_t kNineFlagged[] = {ROW(0, 0), ROW(1, 0),  ROW(2, 0), ROW(3, 0), ROW(4, 0),
                                   ROW(5, 0), ROW(6, 16), ROW(7, 0), ROW(8, 0)};
const tree_row_t kNine[] = {ROW(0, 0), ROW(1, 0), ROW(2, 0), ROW(3, 0), ROW(4, 0),
                            ROW(5, 0), ROW(6, 0), ROW(7, 0), ROW(8, 0)};
const tree_row_t kTwelve[] = {ROW(0, 0), ROW(1, 0), ROW(2, 0), ROW(3, 0), ROW(4, 0),  ROW(5, 16),
                              ROW(6, 0), ROW(7, 0), ROW(8, 0), ROW(9, 0), ROW(10, 0), ROW(11, 0)};
const tree_row_t kEleven[] = {ROW(0, 0), ROW(1, 0), ROW(2, 0), ROW(3, 0), ROW(4, 0), ROW(5, 16),
                              ROW(6, 0), ROW(7, 0), ROW(8, 0), ROW(9, 0), ROW(10, 0)};
#undef ROW
const tree_source_def_t kDefs[] = {{"A", "a", kNineFlagged, 9, nullptr, nullptr},
                                   {"B", "b", kNine, 9, nullptr, nullptr},
                                   {"C", "c", kTwelve, 12, nullptr, nullptr},
                                   {"D", "d", kEleven, 11, nullptr, nullptr}};
const main_menu_source_def_t kSources[] = {
    {"tree", &kDefs[0]}, {"tree", &kDefs[1]}, {"tree", &kDefs[2]}, {"tree", &kDefs[3]}};
const main_menu_entry_t kTree[] = {{MAIN_MENU_ENTRY_SOURCE, &kSources[0]},
                                   {MAIN_MENU_ENTRY_SOURCE, &kSources[1]},
                                   {MAIN_MENU_ENTRY_SOURCE, &kSources[2]},
                                   {MAIN_MENU_ENTRY_SOURCE, &kSources[3]}};

TEST_F(main_menu_test, ColumnsSplitAtTheFlaggedRowOrInHalfAndPageByFive)
{
    open();
    main_menu_set_tree(kTree, 4);
    struct column_case {
        const char *section;
        int above, below, pages;
    };
    const column_case cases[] = {{"A", 6, 3, 1}, {"B", 5, 4, 1}, {"C", 5, 7, 2}, {"D", 5, 6, 1}};
    for (const column_case &c : cases) {
        go_to(c.section);
        press();
        EXPECT_EQ(main_menu_page_count(), c.pages) << c.section;
        int above = 0, below = 0;
        for (auto &[id, r] : walk_level()) {
            if (id == "back" || id == "pager")
                continue;
            (r.orig.y < 400 ? above : below)++;
        }
        EXPECT_EQ(above, c.above) << c.section;
        // Only one page of column 1 can be reached at a time.
        EXPECT_EQ(below, c.pages > 1 ? 5 : c.below) << c.section;
        // Back to the section row through the top back item of the column.
        scroll(-20);
        press();
        EXPECT_EQ(focus(), c.section);
    }
    // Section C: turning pages; 0 and 3 are refused.
    go_to("C");
    press();
    EXPECT_EQ(main_menu_current_page(), 1);
    for (int bad : {0, 3, -1})
        main_menu_set_page(bad);
    EXPECT_EQ(main_menu_current_page(), 1);
    main_menu_set_page(2);
    EXPECT_EQ(main_menu_current_page(), 2);
    // The page row shows the skin's pager picture.
    const std::vector<widget_t *> pagers = menu_input_shown(292, 36);
    ASSERT_EQ(pagers.size(), 1u);
    EXPECT_TRUE(image_shown(pagers[0], ui_resources_image("../graphics/main_menu_pager_bg.tga")));
    int below = 0;
    for (auto &[id, r] : walk_level())
        if (id != "back" && id != "pager" && r.orig.y >= 400)
            ++below;
    EXPECT_EQ(below, 2) << "the second page holds the last two";
}

TEST_F(main_menu_test, HoldingABackItemShowsProgressAndClosesAfter800ms)
{
    open();
    press();     // into Input
    scroll(-10); // the column's top back item
    ASSERT_EQ(focus(), "back");
    widget_t *back = main_menu_focus_widget();

    // Released before 300 ms: a press, to the section.
    offer(EVENT_PUSH);
    wait_ms(240, 15);
    offer(EVENT_RELEASE);
    EXPECT_EQ(focus(), "Input");

    // Released between 300 and 800 ms: swallowed.
    press();
    scroll(-10);
    ASSERT_EQ(main_menu_focus_widget(), back);
    offer(EVENT_PUSH);
    wait_ms(495, 15);
    offer(EVENT_RELEASE);
    EXPECT_EQ(focus(), "back");
    EXPECT_EQ(menu_state_name(), "on");

    // Held on: the fill of the focused look starts further right as the
    // progress grows ((100 t - 20000) / 600 percent of the 44 inner pixels).
    offer(EVENT_PUSH);
    for (int t : {210, 510, 705}) {
        wait_ms(t - (t == 210 ? 0 : t == 510 ? 210 : 510), 15);
        const int percent = (100 * t - 20000) / 600;
        const std::vector<probe_rect> rects = shown_rects(back);
        ASSERT_GE(rects.size(), 2u) << t;
        EXPECT_NEAR(rects[1].x, 3 + 44 * percent / 100, 1) << t;
    }
    wait_ms(120, 15);
    EXPECT_EQ(menu_state_name(), "off");
}

TEST_F(main_menu_test, OnlyAssignableOptionsStartAHold)
{
    open();
    go_to("Guides");
    press();
    go_to("tally"); // may not be bound to a smart key
    offer(EVENT_PUSH);
    wait_ms(900, 15);
    EXPECT_EQ(active_uid(), "main_menu") << "no hold ran";
    offer(EVENT_RELEASE);
    EXPECT_EQ(active_uid(), "edit_menu") << "the release is a press";

    log_.clear();
    scroll(-5); // the edit page's back item: to the main menu
    press();
    ASSERT_EQ(active_uid(), "main_menu");
    scroll(-20);
    press();
    go_to("Scopes");
    press();
    ASSERT_EQ(focus(), "waveform");
    offer(EVENT_PUSH);
    wait_ms(900, 15);
    EXPECT_EQ(active_uid(), "edit_menu") << "the hold opened the edit page for assignment";
}

TEST_F(main_menu_test, HoldingAMenuPointBindsItToTheReleasedKeyOnly)
{
    open();
    smart_screen_set(&kFakeSmart);
    menu_register_controller(&smart_menu_stub);
    smart_keys_init();
    scroll(10);
    scroll(-1);
    ASSERT_EQ(focus(), "Settings");
    press();
    ASSERT_EQ(focus(), "activefunc");
    offer(EVENT_PUSH);
    wait_ms(900, 15);
    smart_calls.clear();
    offer(EVENT_RELEASE); // swallowed by the framework after the hold
    EXPECT_EQ(smart_calls, std::vector<std::string>{});

    offer(EVENT_BUTTON_3_PRESS);
    offer(EVENT_BUTTON_5_RELEASE);
    EXPECT_EQ(smart_calls, std::vector<std::string>{}) << "pressed 3, released 5: nothing bound";
    offer(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(smart_calls, std::vector<std::string>{"page +"});
    smart_calls.clear();
    offer(EVENT_BUTTON_5_PRESS);
    offer(EVENT_BUTTON_5_RELEASE);
    EXPECT_EQ(smart_calls, (std::vector<std::string>{"assign 4 menu activefunc", "mode 0", "flash 4"}));
    EXPECT_EQ(active_uid(), "smart");
    menu_unregister_controller(&smart_menu_stub);
}

TEST_F(main_menu_test, ARebuildKeepsTheFocusedOption)
{
    open();
    press();
    go_to("input_hdmi");
    main_menu_request_rebuild();
    EXPECT_EQ(focus(), "input_hdmi");
    EXPECT_EQ(focus_rect().orig.y, 277);
}

// A look store that changes while a folder of Browse is focused (a look
// copied into "Stored from SD" from the look load menu) refills the looks
// source: the focus stays on the same folder.
TEST_F(main_menu_test, AStoreChangeKeepsTheFocusedLookFolder)
{
    open();
    go_to("look");
    press(); // Browse
    press(); // its first folder
    go_to("internal_copied");
    for (int i = 0; i < 3; ++i) {
        lookstore_ctrl_notify("internal_copied");
        EXPECT_EQ(focus(), "internal_copied");
    }
}

// A provider whose records lack the texts the menu finds them again by: a
// source without its uids, a menu point without one.
int zero(const main_menu_option_t *) { return 0; }
int no_link(const main_menu_option_t *, smart_link_t *) { return -1; }
image_t *no_image(const main_menu_option_t *) { return nullptr; }
void nothing(main_menu_option_t *) {}
const main_menu_option_ops_t kPlainOps = {zero,    zero,     zero,    zero,    nullptr, zero,
                                          no_link, no_image, nullptr, nothing, nothing};
main_menu_source_t blank_source;
main_menu_option_t blank_option;
int one_column(const main_menu_source_t *) { return 1; }
int one_option(const main_menu_source_t *, int column) { return column == 0 ? 1 : 0; }
main_menu_option_t *the_option(const main_menu_source_t *, int, int) { return &blank_option; }
main_menu_source_t *blank_create(const void *)
{
    blank_source = {};
    blank_source.title = "Blank";
    blank_source.column_count = one_column;
    blank_source.option_count = one_option;
    blank_source.option_at = the_option;
    blank_option = {};
    blank_option.label = "Nothing";
    blank_option.ops = &kPlainOps;
    blank_option.source = &blank_source;
    return &blank_source;
}
void blank_destroy(main_menu_source_t *) {}
const main_menu_provider_t kBlankProvider = {"blank", blank_create, blank_destroy};
const main_menu_source_def_t kBlankSource = {"blank", nullptr};
const main_menu_point_def_t kNameless = {"Nameless", nullptr};
const main_menu_point_def_t kNamed = {"Named", "named"};
const main_menu_entry_t kBlankTree[] = {
    {MAIN_MENU_ENTRY_POINT, &kNamed}, {MAIN_MENU_ENTRY_POINT, &kNameless}, {MAIN_MENU_ENTRY_SOURCE, &kBlankSource}};

TEST_F(main_menu_test, ARebuildWarnsOfRecordsItCannotFindAgain)
{
    open();
    ASSERT_EQ(main_menu_add_source_provider(&kBlankProvider), 0);
    main_menu_set_tree(kBlankTree, 3);
    go_to("named");
    scroll(1); // the nameless menu point
    main_menu_request_rebuild();
    EXPECT_TRUE(log_.has("main-menu: missing menupoint info\n"));
    EXPECT_EQ(focus(), "named") << "the place before it";
    // The source made without its provider's uid: found again by place
    // only, and no provider to free it.
    go_to("Blank");
    main_menu_request_rebuild();
    EXPECT_TRUE(log_.has("main-menu: missing source info\n"));
    EXPECT_TRUE(log_.has("menu-main: failed to find provider to destroy source\n"));
    EXPECT_EQ(focus(), "");
}

TEST_F(main_menu_test, FocusingAnOptionSearchesEverySourceOfThatUid)
{
    open();
    // The Look group's "settings" section comes first and has no such
    // option; the top-level Settings has.
    main_menu_focus_option("settings", TREE_ROW_MENUPOINT, "activefunc");
    EXPECT_EQ(focus(), "activefunc");
    main_menu_focus_option("settings", TREE_ROW_COMPONENT, "looks_link");
    EXPECT_EQ(focus(), "looks_link");
}

TEST_F(main_menu_test, TreeOptionsToggleInPlaceOrOpenTheEditPage)
{
    open();
    press();
    ASSERT_EQ(focus(), "input_sdi");
    // The recorder stands in for the handlers, which would switch the other
    // inputs off.
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    ASSERT_EQ(switch_func("input_hdmi", 0), 0);
    recorder.calls.clear();
    press();
    EXPECT_TRUE(log_.has("menu-tree: function toggle off disabled\n"));
    EXPECT_EQ(recorder.func_calls(), std::vector<std::string>{}) << "an input that is on stays on";

    go_to("input_hdmi");
    press();
    EXPECT_EQ(recorder.func_calls(), std::vector<std::string>{"func input_hdmi 1"});

    // With composite in, the SDI output cannot be switched.
    ASSERT_EQ(switch_func("input_composite", 1), 0);
    ASSERT_EQ(switch_func("output_sdi", 0), 0);
    go_to("output_sdi");
    recorder.calls.clear();
    press();
    EXPECT_EQ(onoff("output_sdi"), 0);
    EXPECT_EQ(recorder.func_calls(), std::vector<std::string>{});
    ASSERT_EQ(switch_func("input_composite", 0), 0);
    press();
    EXPECT_EQ(onoff("output_sdi"), 1);

    // A function that is not switched in place opens the edit page.
    scroll(-20);
    press();
    go_to("Scopes");
    press();
    ASSERT_EQ(focus(), "waveform");
    press();
    EXPECT_EQ(active_uid(), "edit_menu");
}

// A wireless transmitter brings the wireless output into the Input
// section; when the link goes, the output is switched off and its row
// leaves the column.
TEST_F(main_menu_test, AWirelessTransmitterThatGoesTakesItsOutputAlong)
{
    open();
    sim_wireless_plug(sim(), std::make_shared<sim_wireless_link>(sim_wireless_link::kTransmitter, 0x7701));
    ASSERT_EQ(msp430_peripheral_enable(), 0);
    ASSERT_EQ(wireless_insert(0x7701), 0);
    wireless_poll();
    ASSERT_TRUE(wireless_is_output());
    wireless_check_change(nullptr);
    press(); // into Input
    go_to("output_wireless");
    ASSERT_EQ(switch_func("output_wireless", 1), 0);
    recorder.calls.clear();

    wireless_removed();
    wireless_check_change(nullptr);
    EXPECT_EQ(onoff("output_wireless"), 0);
    EXPECT_EQ(recorder.func_calls(), std::vector<std::string>{"func output_wireless 0"});
    std::vector<std::string> ids;
    for (auto &[id, r] : walk_level())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"back", "input_sdi", "input_sdi2", "input_hdmi", "input_composite",
                                             "output_sdi", "output_hdmi", "back"}));
}

TEST(main_menu_sources, ALookBelongsToAFolderOnlyDirectly)
{
    struct folder_case {
        const char *path, *folder;
        int in;
    };
    const folder_case cases[] = {
        {"sdcard/foo/a.cube", "sdcard/foo", 1},
        {"sdcard/foo2.cube", "sdcard/foo", 0},
        {"sdcard/foo/bar/a.cube", "sdcard/foo", 0},
        {"sdcard/a.cube", "sdcard", 1},
        {"internal_created/Warm.brm", "internal_created", 1},
        {"sdcard", "sdcard", 0},
    };
    for (const folder_case &c : cases)
        EXPECT_EQ(looks_folder_holds(c.path, c.folder), c.in) << c.path << " in " << c.folder;
}

} // namespace
