// The ON/OFF switch (112 x 36) of a function row. Created hidden at (0, 0)
// showing off; the menu moves, shows, focuses and deletes it. Images and
// fonts are the caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// The switch's own numbering, which is not the function states' (see
// menu_item_onoff, which maps one to the other).
enum onoff_widget_state {
    ONOFF_WIDGET_ON = 0,
    ONOFF_WIDGET_SUPPRESSED = 1, // on, but held off by another function: no text
    ONOFF_WIDGET_OFF = 2,
};

// `suppressed_image` may be NULL. NULL when out of memory.
widget_t *onoff_widget_create(font_t *font, image_t *on_image, image_t *off_image, image_t *suppressed_image);
// Any other value is ignored.
void onoff_widget_set_state(widget_t *widget, int state);
