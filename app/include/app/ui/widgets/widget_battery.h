// The battery indicator: a battery outline with ten bars (red, orange, two
// yellow, six green) filled to the charge level, or the not-available
// outline without a battery, and the voltage as "%d.%dV" at its left.
// Created hidden at (0, 0), full (level 100), with no battery and no
// voltage; the battery control moves, shows and deletes it. Images and
// fonts are the caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// A widget of (background width + 100) x (background height + 2); NULL when
// out of memory.
widget_t *battery_widget_create(font_t *font, image_t *background, image_t *na_background, image_t *green_bar,
                                image_t *yellow_bar, image_t *orange_bar, image_t *red_bar);
// Tenths of a volt, 0..280 (0 hides the text); others are ignored.
void battery_widget_set_voltage(widget_t *widget, int tenths);
// Percent, 0..100; others are ignored.
void battery_widget_set_level(widget_t *widget, int percent);
void battery_widget_set_present(widget_t *widget, int on);
