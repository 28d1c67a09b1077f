// The bordered box: a plain frame with a background.
#pragma once

#include "brenmar/gui/widgets.h"

widget_t *box_widget_create(int w, int h);
void box_widget_set_bg_color(widget_t *widget, uint32_t color);
void box_widget_set_border_color(widget_t *widget, uint32_t color);
void box_widget_set_border_width(widget_t *widget, int width); // negative: ignored
