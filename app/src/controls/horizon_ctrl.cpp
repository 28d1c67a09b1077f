/*
 * Draws a tilt indicator from the motion sensor at the top, the bottom or both edges of the
 * screen. Init builds two sets of level background, tilted background and cursor: one at y 0 and
 * one resting on the bottom edge. While shown, a task reads the sensor every 33 ms, clamps the
 * tilt to ±10 degrees and moves the cursor of each set in use. Location and reverse are plain
 * state read on each update. A location change hides everything and presents again, so a set no
 * longer used stays hidden.
 */
#include "app/controls/horizon_ctrl.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "app/base/tasks.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"

namespace
{

constexpr int kUpdateMs = 33;
constexpr double kMaxTilt = 10.0;

struct indicator_set {
    widget_t *level = nullptr;
    widget_t *tilted = nullptr;
    widget_t *cursor = nullptr;
    // Top of the set's backgrounds; the cursor rests on their bottom edge.
    int bg_y = 0;
};

struct horizon_state {
    bool initialized = false;
    horizon_ctrl_init_t images{};
    indicator_set sets[2];
    int location = HORIZON_LOCATION_TOP;
    int reverse = 0;
    bool shown = false;
    task_t *task = nullptr;
};

horizon_state hz;

widget_t *image_widget(int x, int y, image_t *image)
{
    int w = 0, h = 0;
    image_info(image, &w, &h);
    widget_t *widget = widget_create(x, y, w, h);
    if (widget && !widget_add_image(widget, 0, 0, image)) {
        widget_delete(widget);
        return nullptr;
    }
    return widget;
}

void delete_set(indicator_set &set)
{
    for (widget_t *w : {set.level, set.tilted, set.cursor})
        if (w)
            widget_delete(w);
    // Reset to nulls so a second delete after a failed init or uninit deletes nothing twice.
    set = indicator_set{};
}

bool create_set(indicator_set &set, int y)
{
    set.bg_y = y;
    set.level = image_widget(0, y, hz.images.level_bg);
    set.tilted = image_widget(0, y, hz.images.tilted_bg);
    set.cursor = image_widget(0, y, hz.images.cursor);
    // Widgets made before a failure stay in the set; the caller deletes both sets.
    return set.level && set.tilted && set.cursor;
}

bool set_used(int index)
{
    return hz.location == HORIZON_LOCATION_BOTH ||
           (index == 0 ? hz.location == HORIZON_LOCATION_TOP : hz.location == HORIZON_LOCATION_BOTTOM);
}

void update_set(indicator_set &set, double tilt)
{
    if (hz.reverse)
        tilt = -tilt;
    int w = 0, h = 0, cw = 0, ch = 0;
    image_info(hz.images.level_bg, &w, &h);
    image_info(hz.images.cursor, &cw, &ch);
    // Maps -10..10 degrees across the background's width. With w 200, cw 20 and tilt 5, x = 100 +
    // 50 - 10 = 140. At tilt 10 the cursor's right edge meets the background's right edge.
    const int x = static_cast<int>(w / 2 + (w * 0.5 * tilt) / kMaxTilt - cw / 2);
    widget_move(set.cursor, x, set.bg_y + h - ch);
    // The cast truncates toward zero, so any tilt strictly between -1 and 1 counts as level.
    const bool level = static_cast<int>(tilt) == 0;
    widget_enable(set.level, level ? 1 : 0);
    widget_enable(set.tilted, level ? 0 : 1);
    // Made after its backgrounds, the cursor lies over them already; it must
    // not rise over the menus and dialogs made since.
    widget_enable(set.cursor, 1);
}

void update()
{
    const int phi = static_cast<int16_t>(msp430_horizon_get_phi());
    const int theta = static_cast<int16_t>(msp430_horizon_get_theta());
    // The signed 16-bit reading is scaled so that 32767 is 90 degrees: 3641 gives just over 10 and
    // is clamped to 10.
    double tilt = theta * 90.0 / 32767;
    if (tilt > kMaxTilt)
        tilt = kMaxTilt;
    if (tilt < -kMaxTilt)
        tilt = -kMaxTilt;
    // For roll, 32767 stands for 180 degrees.
    const int roll = static_cast<int>(phi * 180.0 / 32767);
    // Hanging upside down, the camera's left is the monitor's right.
    if (std::abs(roll) > 90)
        tilt = -tilt;
    for (int i = 0; i < 2; ++i)
        if (set_used(i))
            update_set(hz.sets[i], tilt);
}

int update_task(void *)
{
    update();
    return 0;
}

void hide_sets()
{
    for (indicator_set &set : hz.sets)
        for (widget_t *w : {set.level, set.tilted, set.cursor})
            widget_enable(w, 0);
}

} // namespace

int horizon_ctrl_init(const horizon_ctrl_init_t *init)
{
    if (hz.initialized) {
        LOGMSG(LOG_err, "horizon-ctrl: already initialized\n");
        return -1;
    }
    if (!init || !init->level_bg || !init->tilted_bg || !init->cursor)
        return -1;
    hz.images = *init;
    int sw = 0, sh = 0, w = 0, h = 0;
    widgets_get_screen_size(&sw, &sh);
    image_info(init->level_bg, &w, &h);
    // Both sets are built whatever the location. Set 1's top is sh - h, so its backgrounds end on
    // the screen's bottom edge.
    if (!create_set(hz.sets[0], 0) || !create_set(hz.sets[1], sh - h)) {
        delete_set(hz.sets[0]);
        delete_set(hz.sets[1]);
        return -1;
    }
    hz.initialized = true;
    return 0;
}

void horizon_ctrl_uninit(void)
{
    if (!hz.initialized)
        return;
    horizon_ctrl_dismiss();
    delete_set(hz.sets[0]);
    delete_set(hz.sets[1]);
    hz = horizon_state{};
}

void horizon_ctrl_present(void)
{
    if (!hz.initialized || hz.shown)
        return;
    hz.shown = true;
    // Drawn once now, so the indicator does not wait a full interval for the task.
    update();
    hz.task = tasks_add(update_task, nullptr, kUpdateMs, 1);
}

void horizon_ctrl_dismiss(void)
{
    if (!hz.initialized || !hz.shown)
        return;
    if (hz.task)
        tasks_stop(hz.task);
    hz.task = nullptr;
    hide_sets();
    hz.shown = false;
}

void horizon_ctrl_set_location(int location)
{
    // Dismissing first hides all six widgets; presenting again enables only the sets the new
    // location uses.
    const bool was_shown = hz.shown;
    horizon_ctrl_dismiss();
    hz.location = location;
    msp430_horizon_set_indicator_position(location != HORIZON_LOCATION_BOTTOM ? 1 : 0,
                                          location != HORIZON_LOCATION_TOP ? 1 : 0);
    if (was_shown)
        horizon_ctrl_present();
}

// Taken up on the next update; nothing is redrawn now.
void horizon_ctrl_set_reverse(int reverse) { hz.reverse = reverse; }
