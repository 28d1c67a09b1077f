// The colour-balance wheel of the grade editor (140 x 140): a hue ring
// that turns with the hue (0 blue, 60 cyan, 120 green, 180 yellow, 240
// red, 300 magenta at the reference point), a strength marker on the
// horizontal axis, and the hue and strength numbers in green boxes while
// the widget is focused with that value selected. Created hidden at (0, 0)
// with hue 0, strength 0 and nothing selected; the grade editor moves,
// shows, focuses and deletes it. Images and fonts are the caller's and
// must outlive the widget. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

enum colorbalance_selection {
    COLORBALANCE_SELECT_NONE = 0,
    COLORBALANCE_SELECT_HUE = 1,
    COLORBALANCE_SELECT_STRENGTH = 2,
};

// The idle guide images show at opacity 150. NULL when out of memory.
widget_t *colorbalance_widget_create(font_t *font, image_t *background, image_t *hue_idle, image_t *hue_adjusting,
                                     image_t *strength_idle, image_t *strength_adjusting, image_t *strength_marker);
// 0..359; others are logged and ignored.
void colorbalance_widget_set_hue(widget_t *widget, int hue);
// -100..100; others are logged and ignored.
void colorbalance_widget_set_strength(widget_t *widget, int strength);
void colorbalance_widget_select(widget_t *widget, int selection);
int colorbalance_widget_get_selected(widget_t *widget);
void colorbalance_widget_set_adjusting(widget_t *widget, int on);
