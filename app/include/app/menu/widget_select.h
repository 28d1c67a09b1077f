// The option row (232 x 36): one option of a list, its text and a state
// image (selected or not, each with an optional focused variant). Created
// hidden at (0, 0), not selected; the menu moves, shows, focuses and
// deletes it. Images and fonts are the caller's and must outlive the
// widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// The option text is printf-formatted into at most 1023 characters and cut
// with "..." to 196 pixels: outside text (file and provider names) goes in
// as an argument of "%s", never as the format. Any image but the selected
// one may be NULL. NULL when out of memory.
widget_t *select_widget_create(int style, font_t *font, image_t *selected, image_t *selected_focused,
                               image_t *unselected, image_t *unselected_focused, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
// Non-zero: selected.
void select_widget_set_state(widget_t *widget, int state);
