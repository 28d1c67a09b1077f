#include "app/main_loop.h"

#include <cstdint>

#include "app/startup.h"
#include "app/tasks.h"
#include "app/uevent.h"
#include "brenmar/event.h"
#include "brenmar/log.h"
#include "brenmar/platform.h"
#include "brenmar/upgrade_flag.h"

namespace
{

constexpr uint32_t kSlowMs = 100;
constexpr uint32_t kFrameRateWindowMs = 3000;
// The panel's frame period. Until the widget core redraws at the end of a
// pass and waits for the vertical sync, the pass waits this long instead,
// so the loop keeps the display's pace rather than spinning.
constexpr unsigned kFramePeriodMs = 16;

void handle_event(const struct event &e)
{
    uint32_t before = plat_monotonic_ms();
    // The responder stack takes the event here once it exists; until then
    // the event is only logged.
    uint32_t elapsed = plat_monotonic_ms() - before;
    if (elapsed > kSlowMs)
        LOGMSG(LOG_info, "event: long response: %dmsec\n", static_cast<int>(plat_monotonic_ms() - before));
    (void)e;
}

} // namespace

int main_loop(void)
{
    uint32_t passes = 0;
    uint32_t window_start = plat_monotonic_ms();

    for (;;) {
        if (check_do_reboot_at_end())
            return 0;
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

        plat_sleep_ms(kFramePeriodMs);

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
