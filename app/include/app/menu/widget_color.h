// The colour row (282 x 69): a label over the name of the current colour;
// while editing, a swatch per colour with a marker over the current one.
// Created hidden at (0, 0); the menu moves, shows, focuses and deletes it.
// Images and fonts are the caller's and must outlive the widget. Main
// thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

constexpr int kColorWidgetMaxColors = 8;

// `colors` (ARGB) are copied. NULL for a count outside 1..8 or when out of
// memory. The label is drawn in `label_color` (and white when focused), the
// value in the skin's text colour.
widget_t *color_widget_create(int style, font_t *font, image_t *focus_image, image_t *marker_image,
                              const uint32_t *colors, int count, uint32_t label_color, const char *label);
// The name of the current colour, shown as it stands.
void color_widget_set_value_text(widget_t *widget, const char *text);
// An index outside 0..count-1 is ignored.
void color_widget_set_index(widget_t *widget, int index);
void color_widget_set_editing(widget_t *widget, int on);
