// The page row (292 x 36): "Page %d of %d" in a frame; while editing, a
// back arrow (left edge) when there is an earlier page and a forward arrow
// (right edge) when there is a later one. Created hidden at (0, 0) on page
// 1 of 1; the menu moves, shows, focuses and deletes it. Images and fonts
// are the caller's and must outlive the widget. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

// `focus_image` is the row's decoration when not focused (and when focused
// without `focused_image`); `focused_image` the one when focused. Any image
// may be NULL. NULL when out of memory.
widget_t *pager_widget_create(int style, font_t *font, image_t *focus_image, image_t *focused_image,
                              image_t *forward_arrow, image_t *back_arrow, uint32_t text_color);
void pager_widget_set_page(widget_t *widget, int page);
void pager_widget_set_page_count(widget_t *widget, int count);
void pager_widget_set_editing(widget_t *widget, int on);
