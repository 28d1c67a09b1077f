// The page dots of a smart-key position (182 x 22): one dot per page, up
// to six, bright for a page that holds keys and dim for an empty one.
// Created hidden at (0, 0) with three empty pages; the smart-key menu
// moves, shows and deletes it. The images are the caller's and must
// outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

constexpr int kPospagesMax = 6;

// NULL when out of memory.
widget_t *pospages_create(image_t *background, image_t *foreground);
// 0..6; more is logged and ignored, and so is a negative count.
void pospages_set_page_count(widget_t *widget, int count);
// Page index 0..5 (more is logged and ignored); `used`: the page holds keys.
void pospages_enable_page(widget_t *widget, int index, int used);
// Every page empty.
void pospages_clear(widget_t *widget);
