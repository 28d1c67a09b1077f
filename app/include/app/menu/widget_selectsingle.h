// The choice row (282 x 69): a label over the current choice, in the
// two-row frame, with an overlay image for the focused and for the
// editing look. Created hidden at (0, 0); the menu moves, shows and
// deletes it (widget_delete), and focuses it with widget_focus. Images
// and fonts are the caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// NULL when out of memory. The label is shown as it stands.
widget_t *selectsingle_widget_create(int style, font_t *font, image_t *focus_image, image_t *edit_image,
                                     const char *label);
// The value, printf-formatted into at most 1023 characters: outside text
// (names, paths) goes in as an argument of "%s", never as the format.
void selectsingle_widget_set_value(widget_t *widget, const char *format, ...) __attribute__((format(printf, 2, 3)));
void selectsingle_widget_set_editing(widget_t *widget, int on);
