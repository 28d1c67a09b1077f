// The storage-location row (282 x 69): a label over a path, in the two-row
// frame, with an image always shown (the "go" mark). It has no editing
// look. Created hidden at (0, 0) without a path; the menu moves, shows,
// focuses and deletes it. Images and fonts are the caller's and must
// outlive the widget. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

// The label (cut with "..." to 182 pixels) and the path in `label_color`.
// NULL when out of memory.
widget_t *location_widget_create(int style, font_t *font, image_t *image, uint32_t label_color, const char *label);
// Keeps a copy of the path and shows it cut with "..." to 212 pixels; NULL
// removes it.
void location_widget_set_value(widget_t *widget, const char *path);
