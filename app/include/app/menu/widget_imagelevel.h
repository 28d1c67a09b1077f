// The level bar of the grade editor (40 x 140): a vertical colour ramp of
// one channel (red, green or blue, full at the top) or, for saturation,
// three stripes from full colour at the top to grey, with a marker at the
// level (0 at the bottom, 100 at the top) and the level's number. Created
// hidden at (0, 0) at level 0; the grade editor moves, shows, focuses and
// deletes it. The font is the caller's. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

enum imagelevel_channel {
    IMAGELEVEL_SATURATION = 0,
    IMAGELEVEL_RED = 1,
    IMAGELEVEL_GREEN = 2,
    IMAGELEVEL_BLUE = 3,
};

// NULL when out of memory.
widget_t *imagelevel_widget_create(int channel, font_t *font);
// 0..100; others are logged and ignored.
void imagelevel_widget_set_level(widget_t *widget, int level);
void imagelevel_widget_set_adjusting(widget_t *widget, int on);
int imagelevel_widget_get_adjusting(widget_t *widget);
