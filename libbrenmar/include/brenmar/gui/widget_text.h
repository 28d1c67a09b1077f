// The text widget: several lines of text word-wrapped at the width given
// at creation (at most 20 lines of 255 characters), an optional centred
// image, a background and an optional border.
#pragma once

#include "brenmar/gui/widgets.h"

widget_t *text_widget_create(int w, int h);
// printf-formatted (at most 2,047 characters); outside text goes in as an
// argument. Records the height the lines need; the widget keeps its size.
void text_widget_set_text(widget_t *widget, font_t *font, widget_h_align h_align, widget_insets insets, uint32_t color,
                          const char *format, ...) __attribute__((format(printf, 6, 7)));
// Makes the widget as high as its text needs.
void text_widget_fit_height_to_text(widget_t *widget);
void text_widget_set_image(widget_t *widget, image_t *image);
void text_widget_set_bg_color(widget_t *widget, uint32_t color);
void text_widget_set_border_color(widget_t *widget, uint32_t color);
void text_widget_set_border_width(widget_t *widget, int width);
