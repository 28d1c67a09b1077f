// The menu button: a rectangle with a look per state (0 normal, 1 focused,
// following widget_focus) that also shows how far a long press has got.
// Each state has a background colour, a border width and colour, an image
// and a text; what state 1 does not set falls back to state 0. When state 1
// has a background, it fills the right-hand part of the inner area left by
// the hold progress, so a growing progress uncovers the normal background
// from the left. Created hidden at (0, 0); the menu moves, shows and
// deletes it. Images and fonts are the caller's and must outlive the
// widget. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

// NULL when out of memory.
widget_t *menubutton_widget_create(int w, int h);
// Taken (and counted as set) only when it differs from the stored colour.
void menubutton_widget_set_bg_color(widget_t *widget, int state, uint32_t color);
// A negative width is ignored.
void menubutton_widget_set_border_width(widget_t *widget, int state, int width);
void menubutton_widget_set_border_color(widget_t *widget, int state, uint32_t color);
// The state's text, printf-formatted into at most 511 characters (outside
// text goes in as an argument of "%s"), cut with "..." to the width between
// the left and right insets, placed by `h_align` and centred between the
// top and bottom insets. An empty text removes it.
void menubutton_widget_set_label(widget_t *widget, int state, font_t *font, widget_h_align h_align, int left, int right,
                                 int top, int bottom, uint32_t color, const char *format, ...)
    __attribute__((format(printf, 10, 11)));
// The state's image, centred; NULL removes it.
void menubutton_widget_set_image(widget_t *widget, int state, image_t *image);
void menubutton_widget_set_image_alpha(widget_t *widget, int state, int alpha);
// 0..100 percent of a long press: above 100 is ignored, below 0 counts as 0.
void menubutton_widget_set_hold_progress(widget_t *widget, int percent);
