#include "app/controls/image_flip.h"

#include <cstdint>
#include <cstdlib>

#include "app/base/tasks.h"
#include "app/color/lut_bypass.h"
#include "app/controls/imageoverlay_ctrl.h"
#include "app/scopes/overlays.h"
#include "app/video/video.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"
#include "brenmar/unit/hw_types.h"

namespace
{

constexpr int kAutoIntervalMs = 100;
// Beyond this the monitor hangs upside down; back within kUnflipDegrees it
// is upright again. The gap keeps the picture from toggling near 90.
constexpr int kFlipDegrees = 96;
constexpr int kUnflipDegrees = 84;

struct flip_state {
    int on = 0;
    int menu_flip = 0;
    int automatic = 0;
    int vertical = 0;
    int horizontal = 0;
    int auto_state = 0;
    int mount_h = 0;
    int mount_v = 0;
    bool started = false;
    task_t *auto_task = nullptr;
};

flip_state s;

void apply_osd()
{
    int dh = 0, dv = 0;
    if (s.on && s.menu_flip) {
        dh = s.automatic ? s.auto_state : s.horizontal;
        dv = s.automatic ? s.auto_state : s.vertical;
    }
    // Buttons follow what the user asked for; a panel mounted inverted
    // turns picture and display only.
    event_ui_mapping_set(dh && dv ? EVENT_UI_MAPPING_FLIP_BOTH
                         : dh     ? EVENT_UI_MAPPING_FLIP_H
                         : dv     ? EVENT_UI_MAPPING_FLIP_V
                                  : EVENT_UI_MAPPING_NONE);
    const int chosen_h = dh, chosen_v = dv;
    dh ^= s.mount_h;
    dv ^= s.mount_v;
    widgets_set_flip(dh, dv);
    if (s.started) {
        // Stills are kept upright (a capture takes the mounting turn back)
        // while the picture goes to the panel turned: the display's own
        // turn for the mounting turns the overlay with it, so the overlay
        // mirrors only what the user chose.
        imageoverlay_ctrl_set_flip(chosen_h, chosen_v);
        overlays_set_flip(dh, dv);
        lut_bypass_set_flip(dh, dv);
    }
}

void apply_picture()
{
    int h = 0, v = 0;
    if (s.on) {
        h = s.automatic ? s.auto_state : s.horizontal;
        v = s.automatic ? s.auto_state : s.vertical;
    }
    h ^= s.mount_h;
    v ^= s.mount_v;
    fpga_image_flip(h, v);
    video_image_flip(h, v);
}

void apply()
{
    if (s.started)
        apply_picture();
    apply_osd();
}

// The auto state the sensor asks for now, with the hysteresis.
int sensed_auto_state()
{
    const int phi = static_cast<int16_t>(msp430_horizon_get_phi());
    const int angle = phi * 180 / 32767; // truncates toward zero
    if (!s.auto_state && std::abs(angle) >= kFlipDegrees)
        return 1;
    if (s.auto_state && angle >= -kUnflipDegrees && angle <= kUnflipDegrees)
        return 0;
    return s.auto_state;
}

int auto_work(void *)
{
    const int next = sensed_auto_state();
    if (next != s.auto_state) {
        s.auto_state = next;
        apply();
    }
    return 0;
}

void update_auto_task()
{
    const bool wanted = s.on && s.automatic;
    if (wanted && !s.auto_task) {
        // The state left from the last time auto rotation ran may be stale:
        // applied as it is, the picture would show that way until the
        // first run, then turn, restarting the capture twice.
        s.auto_state = sensed_auto_state();
        s.auto_task = tasks_add(auto_work, nullptr, kAutoIntervalMs, 1);
    } else if (!wanted && s.auto_task) {
        tasks_stop(s.auto_task);
        s.auto_task = nullptr;
    }
}

} // namespace

void image_flip_set_on(int on)
{
    if (on == s.on)
        return;
    s.on = on;
    update_auto_task();
    apply();
}

void image_flip_set_menu_flip(int menu_flip)
{
    if (menu_flip == s.menu_flip)
        return;
    s.menu_flip = menu_flip;
    apply_osd();
}

void image_flip_set_auto(int automatic)
{
    if (automatic == s.automatic)
        return;
    s.automatic = automatic;
    update_auto_task();
    apply();
}

void image_flip_set_direction(int vertical, int horizontal)
{
    if (vertical == s.vertical && horizontal == s.horizontal)
        return;
    s.vertical = vertical;
    s.horizontal = horizontal;
    apply();
}

void image_flip_check_hw_model(void)
{
    const hw_model model = hw_get_model();
    if (model != HW_MODEL_SB && model != HW_MODEL_HB)
        return;
    if (s.mount_h && s.mount_v)
        return;
    s.mount_h = 1;
    s.mount_v = 1;
    apply();
}

void image_flip_get_mount_inversion(int *horizontal, int *vertical)
{
    if (horizontal)
        *horizontal = s.mount_h;
    if (vertical)
        *vertical = s.mount_v;
}

int image_flip_start(void)
{
    s.started = true;
    apply_picture();
    apply_osd();
    return 0;
}

void image_flip_uninit(void)
{
    if (s.auto_task)
        tasks_stop(s.auto_task);
    s = flip_state{};
}
