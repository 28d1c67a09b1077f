// The two detail lines shown beside a selected smart key (226 x 32 each,
// on a translucent panel open towards the key): a line of text, and a
// range bar with a pointer over a scale. Created hidden at (0, 0); the
// smart-key menu moves, shows and deletes them. Images and fonts are the
// caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// `side` as the key's: 1 for a key at the left edge, 0 at the right.
widget_t *keydetail_text_widget_create(font_t *font, int side);
// printf-formatted into at most 1023 characters (outside text goes in as an
// argument of "%s"), cut with "..." to 194 pixels.
void keydetail_text_widget_set_text(widget_t *widget, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The range is 0..100 and the value 0 until set.
widget_t *keydetail_range_widget_create(font_t *font, image_t *scale_image, image_t *pointer_image, int side);
// Sets both ends and the value to min; min above max is logged and ignored.
// With min equal to max the pointer stays at the start.
void keydetail_range_widget_set_range(widget_t *widget, int min, int max);
// A value outside min..max is ignored.
void keydetail_range_widget_set_value(widget_t *widget, int value);
int keydetail_range_widget_get_value(widget_t *widget);
