/*
 * Builds the look menus' test world on top of looks_fixture. The constructor brings up uevents,
 * the SD card, the menu framework and a recording "main_menu" stub, then registers each menu
 * screen with a skin built from mono(...) and pictures loaded once by name. The destructor
 * unregisters and uninits those pieces, then frees the loaded pictures. Input helpers hand events
 * to menu_input, and wait_ms runs the due tasks every 5 ms, so timers fire as they would in the
 * main loop. main_calls drains the stub's record, so each read sees only the calls made since the
 * previous read.
 */
#include "look_menus_fixture.h"

#include "app/base/sdcard.h"
#include "app/base/tasks.h"
#include "app/base/uevent.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/platform.h"
#include "menu_input.h"
#include "sim/models/sim_sdcard.h"

namespace
{

// Record of the stub's show and hide calls. It is at file scope so the plain callbacks can reach
// it, and it outlives each fixture, which is why the constructor clears it.
std::vector<std::string> calls;
int main_init() { return 0; }
void main_show() { calls.push_back("main.show"); }
void main_hide() { calls.push_back("main.hide"); }
int main_handle(const struct event *) { return 1; }
// A controller whose show and hide only append to calls and whose handler returns 1 for any event.
// The initialiser is positional, so its order must follow the fields of menu_controller_t.
menu_controller_t main_stub = {"main_menu", "Main Menu", main_init, nullptr,     main_show, main_hide, nullptr,
                               nullptr,     nullptr,     nullptr,   main_handle, nullptr,   nullptr,   nullptr};

} // namespace

look_menus_fixture::look_menus_fixture()
{
    // Drops entries left over from an earlier test in the same process.
    calls.clear();
    // uevent and the SD card are started here and stopped in the reverse order at the end of the
    // destructor.
    EXPECT_EQ(uevent_init(), 0);
    EXPECT_EQ(sdcard_init(), 0);
    menu_skin_ = {mono(20), mono(24)};
    // menu_init is given the addresses of config_ and menu_skin_. Both are members, so they stay
    // valid until menu_uninit runs in the destructor.
    EXPECT_EQ(menu_init(&config_, &menu_skin_), 0);
    menu_register_controller(&main_stub);
    keyboard_skin_ = {mono(20), mono(16), mono(18)};
    // The last slot is left nullptr. In nodebrowse_test_skin that slot holds the separator under
    // the section headings, so this browser is drawn without one.
    browser_skin_ = {mono(20),
                     picture("back-clear"),
                     picture("back_fg_longpress"),
                     picture("s2_sel_multi_option_bg"),
                     picture("main_menu_pager_bg"),
                     picture("main_menu_pager_forward"),
                     picture("main_menu_pager_back"),
                     picture("s2_sel_single_option_bg_on"),
                     nullptr};
    save_skin_ = {mono(20), mono(26), picture("back-clear"), picture("lookedit_nodeenable_on"),
                  picture("lookedit_nodeenable_off")};
    // Each register call takes a skin member by address, so every skin is filled before it is
    // registered and keeps its address for the fixture's lifetime.
    EXPECT_EQ(keyboard_menu_register(&keyboard_skin_), 0);
    EXPECT_EQ(nodebrowse_menu_register(&browser_skin_), 0);
    EXPECT_EQ(save_menu_register(&save_skin_), 0);
    grade_skin_ = {mono(20),
                   mono(10),
                   picture("gradeedit_curves"),
                   picture("back-clear"),
                   picture("back_fg_longpress"),
                   picture("gradeedit_adjust"),
                   picture("gradeedit_colorwheel_bg"),
                   picture("gradeedit_colorwheel_hue_guide"),
                   picture("gradeedit_colorwheel_hue_guide_active"),
                   picture("gradeedit_colorwheel_strength_guide"),
                   picture("gradeedit_colorwheel_strength_guide_active"),
                   picture("gradeedit_colorwheel_point"),
                   picture("gradeedit_range_pointer"),
                   picture("gradeedit_enable_on"),
                   picture("gradeedit_enable_off"),
                   picture("gradeedit_shadows"),
                   picture("gradeedit_midtones"),
                   picture("gradeedit_highlights"),
                   picture("gradeedit_overall")};
    lookedit_skin_ = {mono(20),
                      mono(10),
                      picture("back-clear"),
                      picture("back_fg_longpress"),
                      picture("lookedit_addnode"),
                      picture("lookedit_gradenode"),
                      picture("lookedit_looknode"),
                      picture("lookedit_nodearrow"),
                      picture("lookedit_nodearrow_up"),
                      picture("lookedit_nodeenable_on"),
                      picture("lookedit_nodeenable_off"),
                      picture("lookedit_grade_shadows"),
                      picture("lookedit_grade_midtones"),
                      picture("lookedit_grade_highlights"),
                      picture("lookedit_grade_overall"),
                      picture("lookedit_grade_saturation"),
                      picture("s2_onoff_on"),
                      picture("s2_onoff_off"),
                      picture("lookedit_split_on"),
                      picture("lookedit_split_off")};
    EXPECT_EQ(lookedit_menu_register(&lookedit_skin_), 0);
    EXPECT_EQ(gradeedit_menu_register(&grade_skin_), 0);
    lookload_skin_ = {mono(20),
                      mono(18),
                      mono(24),
                      mono(22),
                      picture("back-clear"),
                      picture("back_fg_longpress"),
                      picture("s2_exit"),
                      picture("lut"),
                      picture("lut_stored"),
                      picture("main_menu_pager_bg"),
                      picture("main_menu_pager_forward"),
                      picture("main_menu_pager_back"),
                      picture("s2_link"),
                      picture("loadlut_menu_preview"),
                      picture("hold_store"),
                      picture("hold_delete"),
                      picture("hold_exit")};
    EXPECT_EQ(lookload_menu_register(&lookload_skin_), 0);
    // The smart skin is filled field by field; smart_menu_register gets nullptr and 0 for its
    // other two arguments.
    smart_skin_.detail_font = mono(20);
    smart_skin_.label_font = mono(24);
    smart_skin_.page_font = mono(30);
    EXPECT_EQ(smart_menu_register(&smart_skin_, nullptr, 0), 0);
}

look_menus_fixture::~look_menus_fixture()
{
    // Unregisters the smart, look load, grade, look edit and save menus before menu_uninit, then
    // stops the SD card and uevent.
    smart_menu_unregister();
    lookload_menu_unregister();
    gradeedit_menu_unregister();
    lookedit_menu_unregister();
    save_menu_unregister();
    menu_uninit();
    sdcard_uninit();
    uevent_uninit();
    // Pictures are deleted last, after the menus that draw with them are gone. A failed load
    // stores nullptr in its entry, hence the check.
    for (auto &[name, image] : pictures_)
        if (image)
            image_delete(image);
}

int look_menus_fixture::offer(enum event_type type) { return menu_input_offer(type); }

void look_menus_fixture::press()
{
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
}

void look_menus_fixture::scroll(enum event_type type, int times)
{
    for (int i = 0; i < times; ++i) {
        // 500 ms of clock pass before each scroll, so successive scrolls are far enough apart to
        // count as single steps rather than one fast turn.
        wait_ms(500);
        offer(type);
    }
}

void look_menus_fixture::wait_ms(int ms)
{
    // Sleeps in steps of at most 5 ms and runs tasks_run after each. For example, 12 ms gives
    // steps of 5, 5 and 2; an ms of 0 or less does nothing.
    for (int left = ms; left > 0; left -= 5) {
        plat_sleep_ms(left < 5 ? left : 5);
        tasks_run();
    }
}

std::vector<widget_t *> look_menus_fixture::shown(int w, int h) { return menu_input_shown(w, h); }

widget_t *look_menus_fixture::focused_of(const std::vector<widget_t *> &widgets) { return menu_input_focused(widgets); }

std::string look_menus_fixture::dialog()
{
    // With no request it returns "". A null title or message becomes empty, so a title "Delete"
    // with no message gives "Delete: ".
    const confirm_ctrl_request *r = confirm_ctrl_presented();
    if (!r)
        return "";
    return std::string(r->title ? r->title : "") + ": " + (r->message ? r->message : "");
}

void look_menus_fixture::answer(int option)
{
    // ASSERT_NE returns from this void helper when no dialog is up, so no input is sent in that
    // case.
    const confirm_ctrl_request *r = confirm_ctrl_presented();
    ASSERT_NE(r, nullptr);
    // Moves from the dialog's default option to the wanted one. With default 1 and option 0, moves
    // is -1: one EVENT_SCROLL_LEFT, then a press.
    const int moves = option - r->default_option;
    for (int i = 0; i < (moves < 0 ? -moves : moves); i++)
        offer(moves < 0 ? EVENT_SCROLL_LEFT : EVENT_SCROLL_RIGHT);
    press();
}

std::vector<std::string> look_menus_fixture::main_calls()
{
    // The record is copied and then cleared, so the next call reports only newer calls.
    std::vector<std::string> out = calls;
    calls.clear();
    return out;
}

image_t *look_menus_fixture::picture(const std::string &name)
{
    // The map entry is taken by reference, so a load is stored in place and each name is loaded
    // once. A failed load leaves nullptr, which is retried and reported by EXPECT_NE on every
    // later call.
    image_t *&i = pictures_[name];
    if (!i)
        i = image_load(("/kt9/graphics/" + name + ".tga").c_str());
    EXPECT_NE(i, nullptr) << name;
    return i;
}

void look_menus_fixture::insert_card()
{
    // Insert, then uevent_process so the card event reaches its listeners, then check the mount.
    // Each ASSERT stops the helper at the first failing step.
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(uevent_process(), 0);
    ASSERT_EQ(sdcard_mounted(), 1);
}

void look_menus_fixture::remove_card()
{
    // The removal is checked only as far as the simulator accepting it and uevent_process
    // succeeding.
    ASSERT_TRUE(sim_sdcard_remove(sim()));
    ASSERT_EQ(uevent_process(), 0);
}
