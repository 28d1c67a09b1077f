/*
 * Builds the menu-screens world on a 1280 x 800 widgets_fixture. It sets up the flash, tasks, the
 * responder stack, a configuration with one added default, compctrl with an empty catalogue and
 * accept-all handlers, the look stores, confirm dialogs and the menu framework. It then registers
 * the keyboard, node browser and save menus with skins, plus a recording "caller" controller. open
 * activates a screen and clears the record, and wait_ms advances the simulated clock instead of
 * sleeping. Fonts are cached in a process-wide map; pictures are cached per fixture and deleted in
 * the destructor.
 */
#include "menu_screens_fixture.h"

#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/platform.h"
#include "flash_fixture.h"
#include "menu_input.h"
#include "nodebrowse_skin.h"

namespace
{

// Record of the caller's show and hide calls; it outlives each fixture, so the constructor and
// open clear it.
std::vector<std::string> calls;

int caller_init() { return 0; }
void caller_deinit() {}
void caller_show() { calls.push_back("caller.show"); }
void caller_hide() { calls.push_back("caller.hide"); }
int caller_handle(const struct event *) { return 1; }
menu_controller_t caller = {"caller", "Caller", caller_init, caller_deinit, caller_show, caller_hide, nullptr,
                            nullptr,  nullptr,  nullptr,     caller_handle, nullptr,     nullptr,     nullptr};

// A catalogue with every table null and every count 0.
const compctrl_def_t kNoCatalogue = {nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
// Both handlers return 0 for any property or function, so compctrl sees every set succeed.
int set_prop(const comp_prop_t *, const comp_prop_val_t *) { return 0; }
int set_func(const comp_func_t *, int) { return 0; }
const compctrl_handlers_t kHandlers = {set_prop, set_func, nullptr, nullptr};
// The single default added below; the count of 1 passed to config_ctrl_add_defaults matches this
// array.
const config_default_t kDefaults[] = {{"opt.help_tips.on", "0"}};
const menu_config_t kNoMenus = {};

} // namespace

menu_screens_fixture::menu_screens_fixture() : widgets_fixture(1280, 800)
{
    calls.clear();
    // Where the program runs, so the keyboard finds its key pictures in
    // "../graphics".
    plat_chdir("/kt9/app");
    mount_flash(sim());
    tasks_init();
    response_ctrl_init();
    EXPECT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
    config_ctrl_add_defaults(kDefaults, 1);
    config_ctrl_restore_defaults(0);
    EXPECT_EQ(compctrl_init(&kNoCatalogue, &kHandlers), 0);
    EXPECT_EQ(lookstore_ctrl_init(), 0);
    // Kept as a member because confirm_ctrl_init receives its address.
    confirm_res_ = {font(24), font(20), font(20), 0xff20a200};
    confirm_ctrl_init(&confirm_res_);
    menu_skin_ = {font(20), font(22)};
    EXPECT_EQ(menu_init(&kNoMenus, &menu_skin_), 0);

    keyboard_skin_ = {font(20), font(16), font(18)};
    // The lambda captures this, so the browser's pictures land in this fixture's cache; the
    // separator is a 232 x 2 image.
    browser_skin_ = nodebrowse_test_skin(
        font(20), [this](const std::string &name) { return picture(name); }, image(232, 2, 0xff606060));
    save_skin_ = {font(20), font(26), picture("back-clear"), picture("s2_sel_multi_option_bg_on"),
                  picture("s2_sel_multi_option_bg")};
    EXPECT_EQ(keyboard_menu_register(&keyboard_skin_), 0);
    EXPECT_EQ(nodebrowse_menu_register(&browser_skin_), 0);
    EXPECT_EQ(save_menu_register(&save_skin_), 0);
    menu_register_controller(&caller);
}

menu_screens_fixture::~menu_screens_fixture()
{
    // Only the save menu is unregistered before menu_uninit; the rest stop in reverse order of
    // setup, and the pictures are deleted last.
    save_menu_unregister();
    menu_uninit();
    confirm_ctrl_uninit();
    lookstore_ctrl_uninit();
    compctrl_uninit();
    config_ctrl_uninit();
    response_ctrl_uninit();
    tasks_uninit();
    for (auto &[name, image] : pictures_)
        if (image)
            image_delete(image);
}

void menu_screens_fixture::open(const char *uid)
{
    menu_controller_set_active(uid);
    menu_move_to_state(MENU_STATE_ON);
    // Cleared after the move to MENU_STATE_ON, so show and hide calls made while opening are not
    // reported.
    calls.clear();
}

int menu_screens_fixture::offer(enum event_type type) { return menu_input_offer(type); }

void menu_screens_fixture::press()
{
    offer(EVENT_PUSH);
    offer(EVENT_RELEASE);
}

void menu_screens_fixture::scroll(enum event_type type, int times)
{
    // Apart enough that each scroll is one step.
    for (int i = 0; i < times; ++i) {
        // 500 ms of simulated time before each scroll keeps scrolls apart so each one counts as
        // one step.
        wait_ms(500);
        offer(type);
    }
}

void menu_screens_fixture::wait_ms(int ms)
{
    for (int left = ms; left > 0; left -= 5) {
        // Advances the simulated clock in steps of at most 5 ms, running due tasks after each,
        // with no real sleep. For example, 7 ms gives steps of 5 and 2.
        sim().clock().advance_ms(left < 5 ? left : 5);
        tasks_run();
    }
}

std::vector<widget_t *> menu_screens_fixture::shown(int w, int h) { return menu_input_shown(w, h); }

widget_t *menu_screens_fixture::focused_of(const std::vector<widget_t *> &widgets)
{
    return menu_input_focused(widgets);
}

font_t *menu_screens_fixture::font(int size)
{
    // The map is allocated once and never freed, so fonts are kept for the whole process and
    // loaded once per size. A failed load stays nullptr and is retried on the next call.
    static auto *fonts = new std::map<int, font_t *>;
    font_t *&f = (*fonts)[size];
    if (!f)
        f = font_load("/kt9/graphics/futura-medium-bt.ttf", size);
    return f;
}

image_t *menu_screens_fixture::picture(const std::string &name)
{
    // Same caching as in look_menus_fixture: loaded once per name into pictures_, with a failed
    // load retried and reported each time.
    image_t *&i = pictures_[name];
    if (!i)
        i = image_load(("/kt9/graphics/" + name + ".tga").c_str());
    EXPECT_NE(i, nullptr) << name;
    return i;
}

std::vector<std::string> menu_screens_fixture::caller_calls()
{
    // The record is copied and then cleared, so each call returns only the calls since the last
    // one.
    std::vector<std::string> out = calls;
    calls.clear();
    return out;
}
