/*
 * Places a battery indicator in the bottom-right corner and, while it is shown, refreshes it from
 * the msp430 every 2 s through a repeating task. Present turns on the device's battery polling,
 * enables the widget, adds the task and runs one refresh at once. Dismiss undoes these steps in
 * reverse order, and uninit dismisses before deleting the widget.
 */
#include "app/controls/battery_ctrl.h"

#include "app/base/tasks.h"
#include "app/ui/widgets/widget_battery.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"

namespace
{

constexpr int kPollMs = 2000;
constexpr int kRightMargin = 18;
constexpr int kBottomMargin = 11;

bool initialized = false;
bool shown = false;
widget_t *indicator = nullptr;
task_t *poll_task = nullptr;

// A failed level read skips the whole update, so the old values stay. With no battery present, the
// level shows 0, and a failed voltage read passes 0.
int battery_task_work(void *)
{
    int present = 0, level = 0;
    if (msp430_battery_level_get(&present, &level) < 0) {
        LOGMSG(LOG_err, "battery-ctrl: failed to get battery level\n");
        return 0;
    }
    if (!present)
        level = 0;
    LOGMSG(LOG_dbg, "battery-ctrl: present:%d level:%d\n", present, level);
    battery_widget_set_present(indicator, present);
    battery_widget_set_level(indicator, level);
    int tenths = msp430_voltage_level_get();
    if (tenths < 0) {
        LOGMSG(LOG_err, "battery-ctrl: failed to get voltage level\n");
        tenths = 0;
    }
    battery_widget_set_voltage(indicator, tenths);
    return 0;
}

} // namespace

int battery_ctrl_init(const battery_ctrl_init_t *init)
{
    if (initialized) {
        LOGMSG(LOG_err, "battery-ctrl: already initialized\n");
        return -1;
    }
    if (!init)
        return -1;
    indicator = battery_widget_create(init->font, init->background, init->na_background, init->green_bar,
                                      init->yellow_bar, init->orange_bar, init->red_bar);
    if (!indicator)
        return -1;
    int sw = 0, sh = 0, x = 0, y = 0, w = 0, h = 0;
    widgets_get_screen_size(&sw, &sh);
    widget_get_location(indicator, &x, &y, &w, &h);
    // The offset comes from the widget's own size: on a 1280x800 screen, a 100x30 widget lands at
    // x 1280 - 100 - 18 = 1162 and y 800 - 30 - 11 = 759.
    widget_move(indicator, sw - w - kRightMargin, sh - h - kBottomMargin);
    initialized = true;
    return 0;
}

void battery_ctrl_uninit(void)
{
    if (!initialized)
        return;
    battery_ctrl_dismiss();
    widget_delete(indicator);
    indicator = nullptr;
    initialized = false;
}

int battery_ctrl_present(void)
{
    if (!initialized || shown)
        return 0;
    // If polling cannot be enabled, nothing is shown and -1 is returned; a second present while
    // shown returns 0.
    if (msp430_battery_poll_enable(1) < 0) {
        LOGMSG(LOG_err, "battery-ctrl: failed to enable battery poll\n");
        return -1;
    }
    widget_enable(indicator, 1);
    shown = true;
    poll_task = tasks_add(battery_task_work, nullptr, kPollMs, 1);
    // The first refresh runs now, so the indicator has values before the first 2000 ms interval
    // ends.
    battery_task_work(nullptr);
    return 0;
}

void battery_ctrl_dismiss(void)
{
    if (!initialized || !shown)
        return;
    if (poll_task)
        tasks_stop(poll_task);
    poll_task = nullptr;
    widget_enable(indicator, 0);
    msp430_battery_poll_enable(0);
    shown = false;
}
