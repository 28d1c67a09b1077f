// The smart-key menu on a simulated monitor, driven through the menu
// framework's responder as the buttons and the wheel drive it: the default
// keys and both layouts, the toggle table, single-range adjustment and the
// close deadline, holds, look keys with the output safety dialog, the
// display and single modes, assignment with its index checks, a
// configuration with bad key entries, and the keys rebound after a data
// reset or a loaded profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/base/sdcard.h"
#include "app/config/config_ctrl.h"
#include "app/controls/datareset_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/menu/menu.h"
#include "app/menu/nodebrowse_menu.h"
#include "app/smartkeys/menu_skedit.h"
#include "app/smartkeys/menu_skedit_look.h"
#include "app/smartkeys/menu_smart.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/widgets/widget_smartkey.h"
#include "brenmar/base/platform.h"
#include "look_files.h"
#include "looks_fixture.h"
#include "sim/models/sim_sdcard.h"

namespace
{

std::vector<std::string> shown_menus;

#define SCREEN(prefix, id)                                                                                             \
    int prefix##_init() { return 0; }                                                                                  \
    void prefix##_deinit() {}                                                                                          \
    void prefix##_show() { shown_menus.push_back(id); }                                                                \
    void prefix##_hide() {}                                                                                            \
    int prefix##_handle(const struct event *) { return 1; }
SCREEN(main, "main_menu")
SCREEN(active, "activefunc")
SCREEN(grade, "gradeedit_menu")
#undef SCREEN

menu_controller_t main_ctrl = {"main_menu", "Main Menu", main_init, main_deinit, main_show, main_hide, nullptr,
                               nullptr,     nullptr,     nullptr,   main_handle, nullptr,   nullptr,   nullptr};
menu_controller_t active_ctrl = {"activefunc",  "Active Features", active_init, active_deinit, active_show,
                                 active_hide,   nullptr,           nullptr,     nullptr,       nullptr,
                                 active_handle, nullptr,           nullptr,     nullptr};
menu_controller_t grade_ctrl = {"gradeedit_menu", "Grade", grade_init, grade_deinit, grade_show, grade_hide, nullptr,
                                nullptr,          nullptr, nullptr,    grade_handle, nullptr,    nullptr,    nullptr};

const menu_config_func_t kFuncRows[] = {{"zebra2", 0, 0, 1, 0, nullptr, nullptr, nullptr}};
const menu_config_prop_t kPropRows[] = {
    {"image_brightness", 1, 0, nullptr, nullptr, nullptr},
    {"image_contrast", 1, 0, nullptr, nullptr, nullptr},
    {"waveform_intensity", 5, 1, nullptr, nullptr, nullptr},
    {"waveform_opacity", 5, 1, nullptr, nullptr, nullptr},
};
const menu_config_t kConfig = {nullptr, 0, kFuncRows, 1, kPropRows, 4, nullptr, 0};

class menu_smart_test : public looks_fixture
{
protected:
    void SetUp() override { shown_menus.clear(); }
    void TearDown() override
    {
        look_skedit_menu_unregister();
        skedit_menu_unregister();
        smart_menu_unregister();
        datareset_ctrl_uninit();
        menu_uninit();
    }
    // Everything up to the menus, with the configuration as the test left it.
    void start(bool with_looks = true)
    {
        compctrl_init_components();
        if (with_looks) {
            ASSERT_EQ(look_ctrl_init(), 0);
        }
        menu_skin_ = {mono(20), mono(20)};
        ASSERT_EQ(menu_init(&kConfig, &menu_skin_), 0);
        menu_register_controller(&main_ctrl);
        menu_register_controller(&active_ctrl);
        menu_register_controller(&grade_ctrl);
        skin_.detail_font = skin_.label_font = skin_.page_font = mono(20);
        ASSERT_EQ(smart_menu_register(&skin_, nullptr, 0), 0);
        edit_skin_.font20 = edit_skin_.font22 = mono(20);
        look_edit_skin_.font20 = look_edit_skin_.font22 = mono(20);
        ASSERT_EQ(skedit_menu_register(&edit_skin_, 0), 0);
        ASSERT_EQ(look_skedit_menu_register(&look_edit_skin_), 0);
        // The menu is on, as after the first press; the tests ask the close
        // deadline themselves.
        menu_set_no_fade(1);
        menu_controller_open_on("smart");
        rec_.calls.clear();
    }
    int send(enum event_type type)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, static_cast<uint32_t>(plat_monotonic_ms()), 0};
        return response_ctrl_process_event(&e);
    }
    static enum event_type press(int button) { return static_cast<enum event_type>(EVENT_BUTTON_1_PRESS + button - 1); }
    static enum event_type release(int button)
    {
        return static_cast<enum event_type>(EVENT_BUTTON_1_RELEASE + button - 1);
    }
    // A press and release with the work they start done.
    void tap(int button)
    {
        send(press(button));
        send(release(button));
        after(60);
    }
    // A press held for `ms` with the hold checked every 100 ms.
    void hold(int button, unsigned ms)
    {
        send(press(button));
        for (unsigned t = 0; t < ms; t += 100)
            after(100);
    }
    smart_key_view_t view(int index)
    {
        smart_key_view_t v{};
        EXPECT_EQ(smart_key_view_get(index, &v), 0);
        return v;
    }
    static int num(const char *key)
    {
        int v = 0;
        return config_ctrl_find_int(key, &v) == 0 ? v : -1000;
    }
    void card_look(const std::string &name) { write_unit_file("/media/sdcard/" + name, cube_text(9, 0.5)); }
    static int onoff(const char *func)
    {
        int v = -1;
        compctrl_get_func_onoff_value(compctrl_find_func(func), &v);
        return v;
    }
    static const comp_prop_t *prop(const char *func, const char *name)
    {
        return compctrl_find_func_prop(compctrl_find_func(func), name);
    }
    static std::string value(const char *func, const char *name)
    {
        comp_prop_val_t v{};
        if (compctrl_get_prop_val(prop(func, name), &v) != 0)
            return "(none)";
        return v.is_string ? std::string(v.string) : std::to_string(v.integer);
    }
    static void set(const char *func, const char *name, int value)
    {
        const comp_prop_val_t v = {0, {value}};
        EXPECT_EQ(compctrl_set_prop_val(prop(func, name), &v), 0);
    }

    menu_skin_t menu_skin_{};
    smart_skin_t skin_{};
    skedit_skin_t edit_skin_{};
    look_skedit_skin_t look_edit_skin_{};
};

TEST_F(menu_smart_test, default_keys_and_both_layouts)
{
    start();
    struct row {
        int index;
        const char *label;
        int type;
    };
    for (const row &r : {row{0, "Help Tips", SMART_LINK_FUNC}, row{1, "Active Features", SMART_LINK_MENUPOINT},
                         row{2, "Brightness", SMART_LINK_FUNC}, row{4, "Waveform", SMART_LINK_FUNC},
                         row{16, "(Empty)", SMART_LINK_EMPTY}, row{23, "(Empty)", SMART_LINK_EMPTY}}) {
        SCOPED_TRACE(r.index);
        const smart_key_view_t v = view(r.index);
        EXPECT_STREQ(v.label, r.label);
        EXPECT_EQ(v.link_type, r.type);
    }
    // Normal layout: page i / 8, the place of i % 8.
    const int normal_xy[8][2] = {{0, 2},    {0, 210},    {0, 540},    {0, 748},
                                 {1020, 2}, {1020, 210}, {1020, 540}, {1020, 748}};
    for (int i = 0; i < 24; ++i) {
        const smart_key_view_t v = view(i);
        EXPECT_EQ(v.page, i / 8) << i;
        EXPECT_EQ(v.x, normal_xy[i % 8][0]) << i;
        EXPECT_EQ(v.y, normal_xy[i % 8][1]) << i;
    }
    EXPECT_TRUE(view(0).shown);
    EXPECT_FALSE(view(8).shown) << "page 2";
    EXPECT_FALSE(view(16).shown) << "empty keys stay hidden";

    // Sunhood: pages of four on buttons 2, 3, 6 and 7.
    smart_move_page(1); // page index 1
    smart_set_sunhood_mode(1);
    EXPECT_EQ(smart_get_page(), 2);
    const int sun_page[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const int sun_xy[8][2] = {{0, 140},    {0, 610},    {0, 140},    {0, 610},
                              {1020, 140}, {1020, 610}, {1020, 140}, {1020, 610}};
    for (int i = 0; i < 24; ++i) {
        const smart_key_view_t v = view(i);
        EXPECT_EQ(v.page, 2 * (i / 8) + sun_page[i % 8]) << i;
        EXPECT_EQ(v.x, sun_xy[i % 8][0]) << i;
        EXPECT_EQ(v.y, sun_xy[i % 8][1]) << i;
    }
    for (int b : {1, 4, 5, 8}) {
        struct event e = {EVENT_CATEGORY_USER_INPUT, release(b), 0, 0};
        EXPECT_EQ(smart_key_index_from_event(&e), -1) << b;
    }
    struct event b2 = {EVENT_CATEGORY_USER_INPUT, release(2), 0, 0};
    EXPECT_EQ(smart_key_index_from_event(&b2), 8) << "page index 2 starts at key 9";
    smart_move_page(1); // page index 3
    smart_set_sunhood_mode(0);
    EXPECT_EQ(smart_get_page(), 1);
}

TEST_F(menu_smart_test, toggle_table_with_the_keys_own_values)
{
    config_ctrl_set_int("opt.scope.waveform.intensity", 80);
    config_ctrl_set_int("opt.scope.waveform.on", 1);
    config_ctrl_add_map("sk.5", "details");
    config_ctrl_add_int("sk.5.details", "waveform_intensity");
    config_ctrl_set_int("sk.5.details.waveform_intensity", 30);
    start();
    EXPECT_EQ(view(4).indicator, SMARTKEY_ONOFF_OFF) << "on, but not with the key's values";

    // On with other values: off, the key's values, on again.
    tap(5);
    EXPECT_EQ(onoff("waveform"), 1);
    EXPECT_EQ(value("waveform", "waveform_intensity"), "30");
    const std::vector<std::string> funcs = rec_.func_calls();
    ASSERT_GE(funcs.size(), 2u);
    EXPECT_EQ(funcs.front(), "func waveform 0");
    EXPECT_EQ(funcs.back(), "func waveform 1");
    EXPECT_EQ(view(4).indicator, SMARTKEY_ONOFF_ON);
    EXPECT_EQ(num("sk.5.details.waveform_opacity"), 100) << "missing values taken from the current ones";

    // On with the key's values: off.
    tap(5);
    EXPECT_EQ(onoff("waveform"), 0);
    EXPECT_EQ(view(4).indicator, SMARTKEY_ONOFF_OFF);

    // Off: the key's values, then on.
    set("waveform", "waveform_intensity", 70);
    tap(5);
    EXPECT_EQ(onoff("waveform"), 1);
    EXPECT_EQ(value("waveform", "waveform_intensity"), "30");

    // A function whose row forbids switching off stays on.
    smart_move_page(1);
    tap(1); // key 9, zebra2: on
    ASSERT_EQ(onoff("zebra2"), 1);
    tap(1);
    EXPECT_EQ(onoff("zebra2"), 1);
}

TEST_F(menu_smart_test, single_range_key_and_the_close_deadline)
{
    start();
    smart_set_timeout(1000);
    tap(3);
    EXPECT_TRUE(log_.has("menu-smart: active key set to '3'\n"));
    for (int i = 0; i < 3; ++i)
        send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(num("opt.image.brightness"), 53);
    EXPECT_EQ(view(2).indicator, 53);

    // With a display time of 1 s, each step keeps the menu 3 s.
    after(2900);
    EXPECT_EQ(menu_find_controller("smart")->may_close(), 0);
    after(200);
    EXPECT_NE(menu_find_controller("smart")->may_close(), 0);

    // Steps past the end are ignored; the wheel's release ends it.
    set("image_brightness", "image_brightness", 100);
    send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(num("opt.image.brightness"), 100);
    send(EVENT_SCROLL_LEFT);
    EXPECT_EQ(num("opt.image.brightness"), 99);
    send(EVENT_RELEASE);
    send(EVENT_SCROLL_RIGHT); // now a page turn
    EXPECT_EQ(num("opt.image.brightness"), 99);
    EXPECT_EQ(smart_get_page(), 1);

    // A held key keeps the keys up until its hold opens the editor, though
    // the display time is shorter.
    send(EVENT_SCROLL_LEFT);
    send(press(5));
    for (int t = 0; t < 1200; t += 100) {
        after(100);
        ASSERT_EQ(menu_find_controller("smart")->may_close(), 0) << t + 100 << " ms";
    }
    after(100);
    after(100);
    EXPECT_EQ(smart_get_mode(), SMART_MODE_SINGLE);
    EXPECT_EQ(onoff("waveform"), 1);
}

TEST_F(menu_smart_test, holds_taps_and_paging)
{
    start();
    tap(1); // help tips off (on by default)
    EXPECT_EQ(onoff("help_tips"), 0);

    // A hold below 1250 ms is a tap.
    hold(1, 1100);
    send(release(1));
    after(60);
    EXPECT_EQ(onoff("help_tips"), 1);

    // While one key is held another button's release is ignored.
    send(press(5));
    send(release(6));
    after(60);
    EXPECT_EQ(onoff("vectorscope"), 0);

    // From 1250 ms the editor opens, with the function on at the key's
    // values; the release goes to the editor.
    for (int t = 0; t < 1300; t += 100)
        after(100);
    EXPECT_EQ(onoff("waveform"), 1);
    EXPECT_EQ(smart_get_mode(), SMART_MODE_SINGLE);
    EXPECT_TRUE(view(4).highlighted);
    EXPECT_FALSE(view(0).shown);
    send(release(5));
    EXPECT_EQ(onoff("waveform"), 1) << "no tap after the hold";
    // The key's own button leaves the editor.
    send(press(5));
    send(release(5));
    EXPECT_EQ(smart_get_mode(), SMART_MODE_NORMAL);
    EXPECT_TRUE(view(0).shown);

    // Paging wraps both ways; refused in display mode.
    send(EVENT_SCROLL_LEFT);
    EXPECT_EQ(smart_get_page(), 2);
    send(EVENT_SCROLL_RIGHT);
    EXPECT_EQ(smart_get_page(), 0);
    smart_set_mode(SMART_MODE_DISPLAY);
    smart_move_page(1);
    EXPECT_EQ(smart_get_page(), 0);
    EXPECT_EQ(send(EVENT_SCROLL_RIGHT), -1) << "input is refused outside normal mode";
    EXPECT_EQ(smart_get_page(), 0);
}

TEST_F(menu_smart_test, editor_writes_the_keys_value_and_applies_it)
{
    start();
    hold(5, 1300);
    send(release(5));
    // The first row is the style choice: edit, step, leave edit.
    send(EVENT_RELEASE);
    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    EXPECT_EQ(config_ctrl_get_string("sk.5.details.waveform_style"), "blue_chrominance");
    EXPECT_EQ(value("waveform", "waveform_style"), "blue_chrominance");

    // The last row, "Delete": the function off and the key empty.
    for (int i = 0; i < 12; ++i)
        send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    EXPECT_EQ(onoff("waveform"), 0);
    EXPECT_EQ(config_ctrl_get_string("sk.5.id"), "");
    EXPECT_EQ(config_ctrl_get_string("sk.5.details.waveform_style"), std::nullopt);
    EXPECT_STREQ(view(4).label, "(Empty)");
    EXPECT_EQ(smart_get_mode(), SMART_MODE_NORMAL);
}

TEST_F(menu_smart_test, look_keys_load_remove_and_ask_before_changing_the_output)
{
    card_look("Warm.cube");
    start();
    sk_look_info_t *screen = sk_look_info_new("sdcard/Warm.cube", LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "Warm", "SD Card");
    sk_look_info_t *output = sk_look_info_new("sdcard/Warm.cube", LOOK_TYPE_LUT, LOOK_TARGET_OUTPUT, "Warm", "SD Card");
    ASSERT_EQ(smart_assign_look(7, screen), 0);
    ASSERT_EQ(smart_assign_look(6, output), 0);
    EXPECT_TRUE(log_.has("menu-smart: key '8' assigned with look 'Warm'\n"));
    EXPECT_EQ(config_ctrl_get_string("sk.8.id"), "look");
    EXPECT_EQ(config_ctrl_get_string("sk.8.details.target"), "screen");
    EXPECT_STREQ(view(7).label, "Warm");
    EXPECT_STREQ(view(7).details[0], "SD Card");
    EXPECT_EQ(view(7).indicator, SMARTKEY_LOOK_SCREEN_OFF);

    tap(8);
    after(20);
    idle();
    EXPECT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/Warm.cube");
    EXPECT_EQ(view(7).indicator, SMARTKEY_LOOK_SCREEN_ON);
    tap(8);
    EXPECT_EQ(look_ctrl_get_look_state(LOOK_TARGET_SCREEN), 0);

    // The output key asks first: Cancel changes nothing, Change loads.
    tap(7);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    send(EVENT_SCROLL_LEFT);
    send(EVENT_PUSH);
    send(EVENT_RELEASE);
    after(20);
    EXPECT_FALSE(confirm_ctrl_is_presenting());
    EXPECT_EQ(look_ctrl_get_look_state(LOOK_TARGET_OUTPUT), 0);
    tap(7);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    send(EVENT_PUSH);
    send(EVENT_RELEASE);
    after(20);
    idle();
    EXPECT_EQ(slot_path(LOOK_TARGET_OUTPUT), "sdcard/Warm.cube");

    // Linked looks: the output key is grey and inert.
    look_ctrl_set_looks_linked(1);
    EXPECT_TRUE(view(6).disabled);
    tap(7);
    EXPECT_FALSE(confirm_ctrl_is_presenting());

    // A look file that is gone greys the key.
    std::filesystem::remove(host("/media/sdcard/Warm.cube"));
    lookstore_ctrl_notify("sdcard");
    EXPECT_TRUE(view(7).disabled);
    sk_look_info_free(screen);
    sk_look_info_free(output);
}

TEST_F(menu_smart_test, assignment_checks_its_index_and_what_it_stores)
{
    start();
    const smart_link_t wf = {SMART_LINK_FUNC, nullptr, compctrl_find_func("waveform"), 0, nullptr};
    for (int bad : {-1, 24}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(smart_assign_link(bad, &wf), -1);
        smart_clear_key(bad);
        smart_flash_key(bad);
        smart_set_single_key(bad);
        smart_set_key_highlight(bad, 1);
    }
    EXPECT_EQ(config_ctrl_get_string("sk.24.id"), "");

    set("waveform", "waveform_intensity", 35);
    ASSERT_EQ(smart_assign_link(20, &wf), 0);
    EXPECT_EQ(config_ctrl_get_string("sk.21.id"), "func_waveform");
    EXPECT_EQ(num("sk.21.details.waveform_intensity"), 35);
    EXPECT_TRUE(log_.has("menu-smart: key '21' assigned with function 'Waveform'\n"));
    EXPECT_EQ(smart_count_link_keys(&wf), 2);

    const menu_point_t *mp = menu_find_menu_point("activefunc");
    const smart_link_t menu = {SMART_LINK_MENUPOINT, mp, nullptr, 0, nullptr};
    ASSERT_EQ(smart_assign_link(21, &menu), 0);
    EXPECT_EQ(config_ctrl_get_string("sk.22.id"), "menu_activefunc");

    // Functions with no switch, action or single range: bound, and logged.
    for (const char *name : {"image_color_balance", "look_export_fmt", "look_save_location"}) {
        SCOPED_TRACE(name);
        const smart_link_t odd = {SMART_LINK_FUNC, nullptr, compctrl_find_func(name), 0, nullptr};
        ASSERT_NE(odd.func, nullptr);
        log_.clear();
        ASSERT_EQ(smart_assign_link(23, &odd), 0);
        EXPECT_TRUE(log_.has("menu-smart: unsupported function type\n"));
    }

    smart_clear_key(20);
    EXPECT_EQ(config_ctrl_get_string("sk.21.id"), "");
    EXPECT_EQ(num("sk.21.details.waveform_intensity"), -1000);
    EXPECT_STREQ(view(20).label, "(Empty)");

    // A look whose name or path would break the file is not bound.
    sk_look_info_t *bad = sk_look_info_new("sdcard/a\nb.cube", LOOK_TYPE_LUT, 0, "a", "SD");
    EXPECT_EQ(smart_assign_look(22, bad), -1);
    sk_look_info_free(bad);
    EXPECT_EQ(config_ctrl_get_string("sk.23.id"), "");

    // Display mode shows only the keys of the target link.
    smart_set_target_link(&wf);
    smart_set_mode(SMART_MODE_DISPLAY);
    menu_controller_set_active("smart");
    EXPECT_TRUE(view(4).shown);
    EXPECT_FALSE(view(0).shown);
    EXPECT_FALSE(view(4).disabled);
}

TEST_F(menu_smart_test, a_hand_edited_configuration_binds_nothing_unsafe)
{
    card_look("Warm.cube");
    config_ctrl_set_str("sk.17.id", "func_no_such_function");
    config_ctrl_set_str("sk.18.id", "menu_gradeedit_menu");
    config_ctrl_set_str("sk.19.id", "look");
    config_ctrl_add_map("sk.19", "details");
    for (const char *m : {"path", "type", "target", "name", "location_name"})
        config_ctrl_add_str("sk.19.details", m);
    config_ctrl_set_str("sk.19.details.path", "sdcard/../../../etc/passwd");
    config_ctrl_set_str("sk.19.details.type", "lut");
    config_ctrl_set_str("sk.19.details.target", "screen");
    config_ctrl_set_str("sk.19.details.name", "x");
    config_ctrl_set_str("sk.19.details.location_name", "y");
    config_ctrl_set_str("sk.20.id", "whatever");
    config_ctrl_add_map("sk.8", "details");
    config_ctrl_add_int("sk.8.details", "zebra1_lower_limit");
    config_ctrl_set_int("sk.8.details.zebra1_lower_limit", -5);
    start();
    for (int i : {16, 17, 18, 19})
        EXPECT_EQ(view(i).link_type, SMART_LINK_EMPTY) << i;
    EXPECT_EQ(num("sk.8.details.zebra1_lower_limit"), -5);
    smart_move_page(1);
    smart_move_page(1);
    tap(2); // key 18 would open a screen that was not set up
    after(100);
    EXPECT_TRUE(shown_menus.empty() || shown_menus.back() != "gradeedit_menu");
}

TEST_F(menu_smart_test, location_row_browses_and_writes_the_keys_value)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    std::filesystem::create_directories(host("/media/sdcard/Stills"));
    start();
    nodebrowse_menu_skin browser{};
    browser.text_font = mono(20);
    ASSERT_EQ(nodebrowse_menu_register(&browser), 0);

    // Key 13, image capture: its editor opens on the location row.
    smart_move_page(1);
    hold(5, 1300);
    send(release(5));
    send(EVENT_RELEASE);
    // The browser at the card's root: the card, Stills, "New Folder" and
    // "Select". Mark Stills, then Select.
    // The browser's list rows (232 x 36), top first, and the focused one.
    auto rows = [] {
        std::vector<widget_t *> list;
        for (const linked_node_t *n = widgets_zorder()->head; n; n = n->next)
            if (auto *w = static_cast<widget_t *>(n->data); w->enabled && w->w == 232 && w->h == 36)
                list.push_back(w);
        std::sort(list.begin(), list.end(), [](widget_t *a, widget_t *b) { return a->y < b->y; });
        return list;
    };
    auto focused = [&] {
        for (widget_t *w : rows())
            if (w->focused)
                return w;
        return static_cast<widget_t *>(nullptr);
    };
    ASSERT_EQ(rows().size(), 4u);
    auto go_to = [&](widget_t *target) {
        for (int i = 0; i < 8 && focused() && focused() != target; ++i) {
            after(500);
            send(target->y < focused()->y ? EVENT_SCROLL_LEFT : EVENT_SCROLL_RIGHT);
        }
        ASSERT_EQ(focused(), target);
    };
    go_to(rows()[1]);
    send(EVENT_PUSH);
    send(EVENT_RELEASE);
    go_to(rows()[3]);
    send(EVENT_PUSH);
    send(EVENT_RELEASE);
    after(600);
    EXPECT_EQ(config_ctrl_get_string("sk.13.details.image_capture_location"), "sdcard/Stills");
    EXPECT_EQ(value("image_capture", "image_capture_location"), "sdcard/Stills");
    EXPECT_EQ(smart_get_mode(), SMART_MODE_SINGLE) << "back in the key editor";
    nodebrowse_menu_unregister();
    unmount_sdcard();
}

TEST_F(menu_smart_test, look_key_editor_pages_rebinds_and_deletes)
{
    char name[16];
    for (int i = 1; i <= 12; ++i) {
        snprintf(name, sizeof(name), "L%02d.cube", i);
        card_look(name);
    }
    start();
    auto bind = [] {
        sk_look_info_t *info = sk_look_info_new("sdcard/L01.cube", LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "L01", "SD");
        ASSERT_EQ(smart_assign_look(7, info), 0);
        sk_look_info_free(info);
    };
    // The look rows of the editor's column, below its folder label.
    auto look_rows = [] {
        int n = 0;
        for (const linked_node_t *node = widgets_zorder()->head; node; node = node->next)
            if (auto *w = static_cast<widget_t *>(node->data); w->enabled && w->x == 524 && w->y >= 141 && w->h == 36)
                ++n;
        return n;
    };
    bind();
    hold(8, 1300); // loads the key's look, then opens its editor
    send(release(8));
    after(20);
    idle();
    EXPECT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/L01.cube");
    EXPECT_EQ(look_rows(), 11) << "12 looks: 11 on the first page";

    // The next look: loaded into the key's slot and bound to the key.
    send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    after(20);
    idle();
    EXPECT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/L02.cube");
    EXPECT_EQ(config_ctrl_get_string("sk.8.details.path"), "sdcard/L02.cube");
    EXPECT_STREQ(view(7).label, "L02");

    // "Delete" empties the slot holding the key's look, and the key.
    for (int i = 0; i < 15; ++i)
        send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    EXPECT_EQ(look_ctrl_get_look_state(LOOK_TARGET_SCREEN), 0);
    EXPECT_EQ(config_ctrl_get_string("sk.8.id"), "");
    EXPECT_EQ(smart_get_mode(), SMART_MODE_NORMAL);

    // With another look in the slot, "Delete" leaves the slot alone.
    bind();
    hold(8, 1300);
    send(release(8));
    after(20);
    idle();
    ASSERT_EQ(look_ctrl_load_look(LOOK_TARGET_SCREEN, "sdcard/L05.cube"), 0);
    after(20);
    idle();
    for (int i = 0; i < 15; ++i)
        send(EVENT_SCROLL_RIGHT);
    send(EVENT_RELEASE);
    EXPECT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/L05.cube");
    EXPECT_EQ(config_ctrl_get_string("sk.8.id"), "");
}

// A look chosen in the editor that cannot be read is reported and leaves
// the key bound to its look.
TEST_F(menu_smart_test, look_key_editor_keeps_the_key_when_the_look_cannot_be_read)
{
    card_look("A.cube");
    write_unit_file("/media/sdcard/B.cube", "no table of colours here\n");
    start();
    sk_look_info_t *info = sk_look_info_new("sdcard/A.cube", LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "A", "SD");
    ASSERT_EQ(smart_assign_look(7, info), 0);
    sk_look_info_free(info);
    hold(8, 1300);
    send(release(8));
    after(20);
    idle();
    ASSERT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/A.cube");

    send(EVENT_SCROLL_RIGHT); // B.cube
    send(EVENT_RELEASE);
    after(20);
    idle();
    EXPECT_TRUE(log_.has("menu-skedit-look: failed to load selected look\n"));
    EXPECT_EQ(config_ctrl_get_string("sk.8.details.path"), "sdcard/A.cube");
    EXPECT_STREQ(view(7).label, "A");
    EXPECT_EQ(slot_path(LOOK_TARGET_SCREEN), "sdcard/A.cube");
}

// A factory reset and a loaded profile replace the configuration under the
// keys: "Factory" shows the default keys, "Previous" the user's again, and
// a profile its own, with an entry that no longer resolves left empty.
TEST_F(menu_smart_test, data_reset_and_profile_load_rebind_the_keys)
{
    card_look("Warm.cube");
    ASSERT_EQ(datareset_ctrl_init(), 0);
    start();
    // The user's keys: waveform on 17, key 5 cleared, a look on 8.
    const smart_link_t wf = {SMART_LINK_FUNC, nullptr, compctrl_find_func("waveform"), 0, nullptr};
    ASSERT_EQ(smart_assign_link(16, &wf), 0);
    smart_clear_key(4);
    sk_look_info_t *warm = sk_look_info_new("sdcard/Warm.cube", LOOK_TYPE_LUT, LOOK_TARGET_SCREEN, "Warm", "SD Card");
    ASSERT_EQ(smart_assign_look(7, warm), 0);
    sk_look_info_free(warm);
    ASSERT_EQ(config_ctrl_save("/media/flash/kt9.cnf"), 0);

    struct expect {
        int index;
        const char *label;
        int type;
    };
    auto check = [&](const char *when, std::initializer_list<expect> rows) {
        SCOPED_TRACE(when);
        for (const expect &r : rows) {
            SCOPED_TRACE(r.index);
            const smart_key_view_t v = view(r.index);
            EXPECT_STREQ(v.label, r.label);
            EXPECT_EQ(v.link_type, r.type);
        }
    };

    send(EVENT_FACTORY_RESET);
    ASSERT_TRUE(confirm_ctrl_is_presenting());
    check("factory",
          {{16, "(Empty)", SMART_LINK_EMPTY}, {4, "Waveform", SMART_LINK_FUNC}, {7, "Zebra 1", SMART_LINK_FUNC}});
    EXPECT_TRUE(view(4).shown) << "the restored key is on the page shown";
    // Nothing of the user's bindings is left in the defaults.
    ASSERT_EQ(config_ctrl_save("/tmp/factory.cnf"), 0);
    const std::string factory = read_unit_file("/tmp/factory.cnf");
    EXPECT_EQ(factory.find("sk.17.details."), std::string::npos) << factory;
    EXPECT_EQ(factory.find("sk.8.details.path"), std::string::npos) << factory;

    // "Previous" is the dialog's default.
    send(EVENT_PUSH);
    send(EVENT_RELEASE);
    ASSERT_FALSE(confirm_ctrl_is_presenting());
    check("previous",
          {{16, "Waveform", SMART_LINK_FUNC}, {4, "(Empty)", SMART_LINK_EMPTY}, {7, "Warm", SMART_LINK_LOOK}});
    EXPECT_FALSE(view(4).shown) << "an empty key is hidden";
    EXPECT_STREQ(view(7).details[0], "SD Card");
    // And the configuration is the saved one, byte for byte.
    ASSERT_EQ(config_ctrl_save("/tmp/previous.cnf"), 0);
    EXPECT_EQ(read_unit_file("/tmp/previous.cnf"), read_unit_file("/media/flash/kt9.cnf"));

    // A profile from the card: its keys, and one it names that does not
    // exist here leaves the key empty instead of keeping "Help Tips".
    write_unit_file(
        "/media/sdcard/profile.cnf",
        "!config.format_version: v2\nsk.1.id: 'func_no_such_function'\nsk.17.id: 'func_vectorscope'\nsk.8.id: ''\n");
    ASSERT_EQ(datareset_ctrl_load_config("/media/sdcard/profile.cnf"), 0);
    check("profile",
          {{0, "(Empty)", SMART_LINK_EMPTY}, {16, "Vectorscope", SMART_LINK_FUNC}, {7, "(Empty)", SMART_LINK_EMPTY}});
}

// After a factory reset a key holds the factory values of its function, as
// on a new unit, whatever the user had set for that function before.
TEST_F(menu_smart_test, factory_reset_gives_the_keys_the_factory_values)
{
    ASSERT_EQ(datareset_ctrl_init(), 0);
    start();
    ASSERT_EQ(config_ctrl_get_string("sk.6.id"), "func_vectorscope");
    tap(6);
    tap(6);
    EXPECT_EQ(num("sk.6.details.vectorscope_intensity"), 50) << "a new unit's key";
    set("vectorscope", "vectorscope_intensity", 90);

    datareset_ctrl_reset_all();
    EXPECT_EQ(value("vectorscope", "vectorscope_intensity"), "50");
    tap(6);
    EXPECT_EQ(num("sk.6.details.vectorscope_intensity"), 50);
    EXPECT_EQ(value("vectorscope", "vectorscope_intensity"), "50") << "the key switched the scope on with its values";
}

} // namespace
