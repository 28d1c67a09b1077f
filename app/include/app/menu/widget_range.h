// The range rows: the labelled one (282 x 69, a label over the value in
// the two-row frame) and the one-line one (282 x 36, the value alone, for
// a function that is a single range). While editing, a slider (scale and
// pointer images) shows where the value lies between min and max. Values
// read "%d", or "%d%%" with the percent flag. Created hidden at (0, 0)
// showing min; the menu moves, shows, focuses and deletes them. Images and
// fonts are the caller's and must outlive the widget. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

// NULL when min is above max or out of memory. With min equal to max the
// pointer stays at the start of the scale. All texts in `label_color`
// (white where the look asks for it).
widget_t *range_widget_create(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                              image_t *pointer_image, int min, int max, int percent, uint32_t label_color,
                              const char *label);
// A value outside min..max is ignored.
void range_widget_set_value(widget_t *widget, int value);
void range_widget_set_editing(widget_t *widget, int on);

// `style` is accepted for symmetry and not used: the row has one look.
widget_t *range_row_widget_create(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                                  image_t *pointer_image, int min, int max, int percent);
void range_row_widget_set_value(widget_t *widget, int value);
void range_row_widget_set_editing(widget_t *widget, int on);
