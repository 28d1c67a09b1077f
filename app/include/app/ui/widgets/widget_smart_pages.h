// The page indicator of the smart-key menu (281 x 109): a strip of three
// pages (or six in "sunhood" mode) with arrows, a marker on the current
// page and, when asked, the page number large in a black box above. Pages
// count from 0. Created hidden at (0, 0) on page 0 with the arrows shown;
// the smart-key menu moves, shows and deletes it. Images and fonts are the
// caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// NULL when out of memory.
widget_t *smart_pages_widget_create(font_t *font, image_t *pages, image_t *pages6, image_t *arrows, image_t *arrows6,
                                    image_t *marker);
void smart_pages_widget_show_arrows(widget_t *widget, int on);
void smart_pages_widget_show_number(widget_t *widget, int on);
// Leaving six-page mode on a page above 2 goes to page 2.
void smart_pages_widget_set_sunhood(widget_t *widget, int on);
// 0..5 in six-page mode, 0..2 otherwise; other pages are ignored.
void smart_pages_widget_set_page(widget_t *widget, int page);
