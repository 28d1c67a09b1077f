#include "app/main/main_loop.h"

#include <cstdint>

#include "app/base/tasks.h"
#include "app/base/uevent.h"
#include "app/controls/lock_ctrl.h"
#include "app/main/startup.h"
#include "app/main/stop_signal.h"
#include "app/menu/menu.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/debug.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

namespace
{

constexpr uint32_t kSlowMs = 100;
constexpr uint32_t kFrameRateWindowMs = 3000;

void handle_event(struct event &e)
{
    uint32_t before = plat_monotonic_ms();
    if (response_ctrl_process_event(&e) < 0)
        LOGMSG(LOG_err, "failed to handle event\n");
    uint32_t elapsed = plat_monotonic_ms() - before;
    if (elapsed > kSlowMs)
        LOGMSG(LOG_info, "event: long response: %dmsec\n", static_cast<int>(plat_monotonic_ms() - before));
}

// The modal layers keep themselves in front: a pending system message
// shows, a dialog stays above everything but a system message, and the
// shown notice stays on top.
void raise_modal_layers()
{
    if (sysmsg_is_pending() && !sysmsg_is_active())
        sysmsg_activate();
    if (confirm_ctrl_is_presenting() && !sysmsg_is_active())
        confirm_ctrl_raise();
    popup_raise();
    lock_ctrl_raise_responder();
}

} // namespace

int main_loop(void)
{
    uint32_t passes = 0;
    uint32_t window_start = plat_monotonic_ms();

    for (;;) {
        if (check_do_reboot_at_end())
            return 0;
        if (int sig = stop_signal_pending()) {
            LOGMSG(LOG_info, "signal %s: shutting down\n", signal_name(sig));
            return 0;
        }
        // Without the MSP430 start-up stops before the kernel's messages
        // are opened, and the loop runs on to show the error: asking for
        // them would log "not initialized" on every pass.
        if (startup.uevents_ready)
            uevent_process();
        tasks_run();

        if (startup.events_ready) {
            struct event e {
            };
            int rc = event_get(&e);
            if (rc < 0) {
                LOGMSG(LOG_err, "failed to get event\n");
            } else if (rc == 1) {
                LOGMSG(LOG_info, "event: %s: %s\n", event_category_name(e.cat), event_type_name(e.type));
                uint32_t delay = plat_monotonic_ms() - e.msec;
                if (delay > kSlowMs)
                    LOGMSG(LOG_info, "event: response delay: %dmsec\n", static_cast<int>(delay));
                if (e.type == EVENT_EXIT)
                    return 0;
                handle_event(e);
            }
        }

        raise_modal_layers();
        // The lock takes the wheel's release: a press it found under way is
        // over for the menus, whose turns would otherwise wait for it.
        if (lock_ctrl_is_locked())
            menu_clear_pushed();
        // Ends with the wait for vertical sync, which paces the loop.
        widgets_redraw();

        if (!startup.framerate_count_off) {
            ++passes;
            uint32_t elapsed = plat_monotonic_ms() - window_start;
            if (elapsed > kFrameRateWindowMs) {
                LOGMSG(LOG_dbg, "osd framerate: %dfps\n", static_cast<int>(passes * 1000u / elapsed));
                passes = 0;
                window_start = plat_monotonic_ms();
            }
        }
    }
}
