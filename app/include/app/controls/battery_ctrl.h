// The battery indicator at the bottom right: charge level and voltage of
// the battery the MSP430 reports, polled every 2 s while shown. Main
// thread only.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct battery_ctrl_init {
    font_t *font;
    image_t *background;
    image_t *na_background;
    image_t *green_bar;
    image_t *yellow_bar;
    image_t *orange_bar;
    image_t *red_bar;
} battery_ctrl_init_t;

// 0, or -1 when already initialised or the widget cannot be made. The
// font and images must outlive the control.
int battery_ctrl_init(const battery_ctrl_init_t *init);
void battery_ctrl_uninit(void);
// 0, or -1 when battery polling cannot be switched on.
int battery_ctrl_present(void);
void battery_ctrl_dismiss(void);
