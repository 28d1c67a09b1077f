// The two-state button: a label with separate looks for the normal state
// (0) and the focused state (1). A state-1 value that was never set falls
// back to the state-0 value. The focus follows widget_focus.
#pragma once

#include "brenmar/gui/widgets.h"

widget_t *button_widget_create(int w, int h);
// printf-formatted text of one state, cut at its end to the inset width;
// outside text goes in as an argument. An empty text removes the state's
// text.
void button_widget_set_label(widget_t *widget, int state, font_t *font, widget_h_align h_align, widget_insets insets,
                             uint32_t color, const char *format, ...) __attribute__((format(printf, 7, 8)));
void button_widget_set_image(widget_t *widget, int state, image_t *image);
void button_widget_set_bg_color(widget_t *widget, int state, uint32_t color);
void button_widget_set_border_width(widget_t *widget, int state, int width); // negative: ignored
void button_widget_set_border_color(widget_t *widget, int state, uint32_t color);
