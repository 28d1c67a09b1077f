/*
 * Starts dialog services in dependency order (tasks, events, responders, then system messages,
 * confirm dialogs and optional popups, whose resource structs are members passed by address) and
 * stops them in reverse. started_ makes a second stop do nothing.
 */
#include "dialogs_fixture.h"

#include "app/base/tasks.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/platform.h"
#include "brenmar/unit/event.h"

void dialogs_fixture::start_dialogs(bool popups)
{
    tasks_init();
    event_init();
    response_ctrl_init();
    sysmsg_res_ = {mono(20), mono(30), image(8, 8, 0xffffffff)};
    sysmsg_init(&sysmsg_res_);
    confirm_res_ = {mono(24), mono(20), mono(20), 0xff20a200};
    confirm_ctrl_init(&confirm_res_);
    if (popups) {
        popup_res_ = {mono(30)};
        popup_init(&popup_res_);
    }
    started_ = true;
    popups_ = popups;
}

void dialogs_fixture::stop_dialogs()
{
    if (!started_)
        return;
    started_ = false;
    if (popups_)
        popup_uninit();
    confirm_ctrl_uninit();
    sysmsg_uninit();
    response_ctrl_uninit();
    event_uninit();
    tasks_uninit();
}

void dialogs_fixture::after(unsigned ms)
{
    if (sim().clock().get_mode() == sim_clock::mode::manual)
        sim().clock().advance_ms(ms);
    else
        plat_sleep_ms(ms);
    // Runs after the clock moves, so the tasks that fell due in the interval run.
    tasks_run();
}
