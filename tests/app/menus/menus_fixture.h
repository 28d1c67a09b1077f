// The menus on a simulated monitor: the widget core on a 1280 x 800 OSD,
// the timer tasks on the simulated clock, the responder stack, the
// configuration with the product's defaults for a chosen panel, the
// component controller with the catalogue and a handler recorder, the
// dialogs, and menus_init. Input is offered as the main loop would; time
// moves in steps with the due tasks run after each.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/base/tasks.h"
#include "app/catalog/comp_catalog.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/menu/menu.h"
#include "app/menus/main_menu.h"
#include "app/menus/menus.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "app/ui/ui_resources.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"
#include "features_fixture.h"
#include "sim/models/sim_msp430.h"
#include "widgets_fixture.h"

class menus_fixture : public widgets_fixture
{
protected:
    menus_fixture() : widgets_fixture(1280, 800) { log_level_enable(LOG_dbg); }
    ~menus_fixture() override
    {
        stop();
        log_reset();
    }

    // Everything start() brought up, down again (a later start() begins
    // afresh).
    void stop()
    {
        menus_uninit();
        // The menus' images come from the UI resources, kept until released.
        ui_resources_release();
        sysmsg_uninit();
        confirm_ctrl_uninit();
        compctrl_uninit();
        config_ctrl_uninit();
        response_ctrl_uninit();
        tasks_uninit();
        msp430_uninit();
    }

    // Everything up to menus_init on a unit with that panel.
    void start(hw_model model = HW_MODEL_UNKNOWN, int dev_mode = 0)
    {
        ASSERT_EQ(sim().chdir("/kt9/app"), 0);
        if (auto chip = sim_msp430_get(sim()))
            chip->set_panel(panel_bits(model));
        ASSERT_EQ(msp430_init(), 0);
        tasks_init();
        response_ctrl_init();
        ASSERT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
        config_def_init_for_model(model);
        ASSERT_EQ(config_ctrl_restore_defaults(0), 0);
        ASSERT_EQ(compctrl_init(&compctrl_catalog, recorder.table()), 0);
        compctrl_init_components();
        recorder.calls.clear();
        confirm_res_ = {mono(24), mono(20), mono(20), 0xff20a200};
        confirm_ctrl_init(&confirm_res_);
        sysmsg_res_ = {mono(20), mono(24), image(20, 20, 0xffffffff)};
        sysmsg_init(&sysmsg_res_);
        ASSERT_EQ(menus_init(dev_mode), 0);
    }

    // The responder stack's result for one input event.
    int offer(enum event_type type)
    {
        struct event e = {EVENT_CATEGORY_USER_INPUT, type, now_, 0};
        return response_ctrl_process_event(&e);
    }
    // A wheel press: push, then release at once.
    void press()
    {
        offer(EVENT_PUSH);
        offer(EVENT_RELEASE);
    }
    void scroll(int steps)
    {
        for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) {
            wait_ms(300); // slow scrolls: one item each
            offer(steps < 0 ? EVENT_SCROLL_LEFT : EVENT_SCROLL_RIGHT);
        }
    }
    // Moves the clock in `step` ms steps and runs the due tasks after each.
    void wait_ms(int ms, int step = 5)
    {
        for (int left = ms; left > 0; left -= step) {
            const int d = left < step ? left : step;
            sim().clock().advance_ms(d);
            now_ += uint32_t(d);
            tasks_run();
        }
    }
    // From the first item of the main menu's focused level to the item
    // whose focus text is `id`.
    void go_to(const std::string &id)
    {
        scroll(-40);
        for (int i = 0; i < 40 && main_menu_focus_text() != id; ++i)
            scroll(1);
        ASSERT_EQ(main_menu_focus_text(), id);
    }
    int switch_func(const char *name, int on) { return compctrl_set_func_onoff(compctrl_find_func(name), on); }
    int onoff(const char *name)
    {
        int v = -1;
        compctrl_get_func_onoff_value(compctrl_find_func(name), &v);
        return v;
    }
    // The last screen made active and the last state, as logged.
    std::string last_logged(const std::string &prefix)
    {
        const std::vector<std::string> lines = log_.lines();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->rfind(prefix, 0) == 0)
                return it->substr(prefix.size(), it->size() - prefix.size() - 1);
        return "";
    }
    std::string active_uid() { return last_logged("menu: set active controller: "); }
    std::string menu_state_name() { return last_logged("menu: moved to state: "); }
    rect_t where(widget_t *w)
    {
        rect_t r{};
        if (w)
            widget_get_location(w, &r.orig.x, &r.orig.y, &r.size.w, &r.size.h);
        return r;
    }

    handler_recorder recorder;
    uint32_t now_ = 1000;

private:
    confirm_ctrl_resources confirm_res_{};
    sysmsg_resources sysmsg_res_{};
};
