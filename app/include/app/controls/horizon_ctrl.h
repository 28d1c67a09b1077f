// The horizon indicator: a level bar at the top, the bottom or both edges
// of the screen whose cursor shows the camera's tilt (+-10 degrees reach
// the bar's ends); green while level, red while tilted. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct horizon_ctrl_init {
    image_t *level_bg;  // shown while the tilt is under one degree
    image_t *tilted_bg; // shown otherwise
    image_t *cursor;
} horizon_ctrl_init_t;

enum {
    HORIZON_LOCATION_TOP = 0,
    HORIZON_LOCATION_BOTTOM = 1,
    HORIZON_LOCATION_BOTH = 2,
};

// 0, or -1 when already initialised, an image is missing or out of memory.
// The images must outlive the control.
int horizon_ctrl_init(const horizon_ctrl_init_t *init);
void horizon_ctrl_uninit(void);
void horizon_ctrl_present(void);
void horizon_ctrl_dismiss(void);
void horizon_ctrl_set_location(int location);
// Non-zero moves the cursor the other way (the next update uses it).
void horizon_ctrl_set_reverse(int reverse);
