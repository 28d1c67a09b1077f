// The label widget: one line of text, an optional centred image, a
// background and an optional border. Created at (0, 0); the caller moves
// it and deletes it with widget_delete.
#pragma once

#include "brenmar/gui/widgets.h"

widget_t *label_widget_create(int w, int h);
// The text is printf-formatted (at most 511 characters): outside text goes
// in as an argument ("%s"), never as the format.
void label_widget_set_label(widget_t *widget, font_t *font, widget_h_align h_align, widget_insets insets,
                            uint32_t color, const char *format, ...) __attribute__((format(printf, 6, 7)));
void label_widget_set_image(widget_t *widget, image_t *image);
void label_widget_set_bg_color(widget_t *widget, uint32_t color);
void label_widget_set_border_color(widget_t *widget, uint32_t color);
void label_widget_set_border_width(widget_t *widget, int width); // negative: ignored
// 1: a text too wide is cut at its start; applies from the next set_label.
void label_widet_set_limit_reverse(widget_t *widget, int reverse);
// The text element's position and size inside the widget (zeros without).
void label_widget_get_text_rect(widget_t *widget, rect_t *rect);
