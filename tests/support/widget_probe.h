// Reading a widget's elements back as the compositor sees them: which
// rectangles, images and texts it holds, where, in what colour, shown or
// not, and at what opacity.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "brenmar/gui/widgets.h"

struct probe_rect {
    int x, y, w, h;
    uint32_t color;
    bool operator==(const probe_rect &o) const
    {
        return x == o.x && y == o.y && w == o.w && h == o.h && color == o.color;
    }
};
std::ostream &operator<<(std::ostream &os, const probe_rect &r);

// The shown filled rectangles (custom-drawn areas excluded), bottom first.
std::vector<probe_rect> shown_rects(widget_t *widget);
// The element showing `image`, or nullptr.
element_t *image_element(widget_t *widget, const image_t *image);
bool image_shown(widget_t *widget, const image_t *image);
// Text elements (shown or not), bottom first.
std::vector<element_t *> text_elements(widget_t *widget);
// The shown texts, bottom first.
std::vector<element_t *> shown_texts(widget_t *widget);
// The colour of a text element's most opaque pixel, alpha forced to 0xff.
uint32_t text_color(element_t *text);
// The first custom-drawn element, or nullptr.
element_t *custom_element(widget_t *widget);
// Runs a custom element's drawing into a buffer of its size pre-filled with
// its background, as the redraw does (straight ARGB, before premultiplying).
std::vector<uint32_t> draw_custom(element_t *element);
