// What the application's widget kinds share when they lay themselves out:
// a set of filled rectangles re-made on every change and kept below the
// images and texts, texts replaced in place, centring, and calls that
// accept a missing element or image (a kind whose text is empty or whose
// image failed to load still lays out the rest). Main thread only. The
// record and setter path of a kind (widget_kind_of, widget_kind_set,
// two_state, widget_kind_free) are the toolkit's, in widget_frame.h.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "brenmar/gui/widget_frame.h"
#include "brenmar/gui/widgets.h"

struct widget_rect_spec {
    int x, y, w, h;
    uint32_t color;
};

// The rectangles of a widget kind's current look. `set` removes the ones
// of the last look and adds these, in order, below every other element.
class widget_rects
{
public:
    void set(widget_t *widget, std::initializer_list<widget_rect_spec> rects);
    void set(widget_t *widget, const std::vector<widget_rect_spec> &rects);
    void clear(widget_t *widget);
    const std::vector<element_t *> &elements() const { return elements_; }

private:
    std::vector<element_t *> elements_;
};

// A frame of border width b around (x, y, w, h): the inner background, then
// left, right, top and bottom borders (the same cut as widget_frame_layout).
std::vector<widget_rect_spec> widget_parts_box(int x, int y, int w, int h, int b, uint32_t bg, uint32_t border);

// Enable, opacity and position of an element that may be missing.
void widget_parts_show(element_t *element, int show);
void widget_parts_alpha(element_t *element, int alpha);
// The image added at (x, y), or nothing for a missing image.
element_t *widget_parts_image(widget_t *widget, int x, int y, image_t *image);
// A new hidden widget at (0, 0) the size of `image`, showing it; for a
// missing image an empty one of w x h. NULL when out of memory.
widget_t *widget_parts_image_widget(image_t *image, int w, int h);
// Replaces `*element` with the text at (x, y) in `font` and `color`, cut at
// its end with "..." to `limit` pixels when limit > 0; an empty text only
// removes it. The new element is shown.
void widget_parts_text(widget_t *widget, element_t **element, int x, int y, int limit, font_t *font, uint32_t color,
                       const std::string &text);
// The width and height the text takes in `font` (cut to `limit` when > 0).
int widget_parts_text_width(font_t *font, const std::string &text, int limit = 0);
int widget_parts_font_height(font_t *font);
// y of a line of `font` centred in a band of height `h` from `top`.
int widget_parts_center_y(font_t *font, int top, int h);
// printf into a string of at most `max` characters.
std::string widget_parts_vformat(size_t max, const char *format, va_list ap);
