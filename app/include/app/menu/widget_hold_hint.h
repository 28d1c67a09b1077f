// The long-press hint (98 x 36): the word "HOLD" beside a 36-pixel icon.
// With the side flag set the text stands at the left and the icon at the
// right; without it the other way round. Created hidden at (0, 0); the
// menu moves, shows and deletes it. Images and fonts are the caller's and
// must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// NULL when out of memory.
widget_t *hold_hint_widget_create(font_t *count_font, font_t *text_font, int side);
// NULL removes the icon.
void hold_hint_widget_set_image(widget_t *widget, image_t *image);
