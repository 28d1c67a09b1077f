// The scroll bar of the grade editor (40 x 140) for signed values such as
// luma (-100..100): a striped bar whose stripes move as the value changes,
// and the value's number. Created hidden at (0, 0) at 0; the grade editor
// moves, shows, focuses and deletes it. The font is the caller's. Main
// thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// NULL when out of memory.
widget_t *imagescroll_widget_create(font_t *font);
// -100..100; others are logged and ignored.
void imagescroll_widget_set_value(widget_t *widget, int value);
void imagescroll_widget_set_adjusting(widget_t *widget, int on);
