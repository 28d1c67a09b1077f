/*
 * Small helpers that the widget files build on. widget_rects adds a group of rectangles, stacks
 * them and removes them as one. Other helpers give the five rectangles of a bordered box, show and
 * alpha calls that accept a null element, image and text elements created only when their image,
 * font or text is present, and font measurements for centring text. widget_rects keeps the
 * elements it added, so each set or clear removes exactly those and no other element of the
 * widget.
 */
#include "app/ui/widgets/widget_parts.h"

#include "brenmar/gui/widget_frame.h"

#include <cstdio>

// Copies the braced list into a vector and shares the vector overload.
void widget_rects::set(widget_t *widget, std::initializer_list<widget_rect_spec> rects)
{
    set(widget, std::vector<widget_rect_spec>(rects));
}

void widget_rects::set(widget_t *widget, const std::vector<widget_rect_spec> &rects)
{
    // The old rectangles go first so repeated calls do not pile up elements; a rectangle the
    // widget fails to add is skipped and not tracked.
    clear(widget);
    for (const widget_rect_spec &r : rects)
        if (element_t *e = widget_add_rectangle(widget, r.x, r.y, r.w, r.h, r.color))
            elements_.push_back(e);
    // Last first, so that they end up at the bottom in their own order.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
        element_place_on_bottom(*it);
}

void widget_rects::clear(widget_t *widget)
{
    for (element_t *e : elements_)
        widget_remove_element(widget, e);
    elements_.clear();
}

// Fill first, then the left and right strips over the full height, then the top and bottom strips
// between them. With x 0, y 0, w 100, h 40, b 2 the fill is 2,2,96,36 and the right strip is
// 98,0,2,40.
std::vector<widget_rect_spec> widget_parts_box(int x, int y, int w, int h, int b, uint32_t bg, uint32_t border)
{
    return {{x + b, y + b, w - 2 * b, h - 2 * b, bg},
            {x, y, b, h, border},
            {x + w - b, y, b, h, border},
            {x + b, y, w - 2 * b, b, border},
            {x + b, y + h - b, w - 2 * b, b, border}};
}

void widget_parts_show(element_t *element, int show)
{
    if (element)
        element_enable(element, show);
}

// Clamps into the byte range, so 300 becomes 255 and -5 becomes 0.
void widget_parts_alpha(element_t *element, int alpha)
{
    if (element)
        element_set_alpha(element, static_cast<uint8_t>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
}

element_t *widget_parts_image(widget_t *widget, int x, int y, image_t *image)
{
    return image ? widget_add_image(widget, x, y, image) : nullptr;
}

// With an image the widget takes the image's size and w and h are ignored; without one it is an
// empty widget of w by h.
widget_t *widget_parts_image_widget(image_t *image, int w, int h)
{
    if (image)
        image_info(image, &w, &h);
    widget_t *widget = widget_create(0, 0, w, h);
    if (widget)
        widget_parts_image(widget, 0, 0, image);
    return widget;
}

void widget_parts_text(widget_t *widget, element_t **element, int x, int y, int limit, font_t *font, uint32_t color,
                       const std::string &text)
{
    // The old text element is always removed, so empty text or a null font leaves the slot null
    // rather than showing stale text. A positive limit picks the limited add call.
    if (*element)
        widget_remove_element(widget, *element);
    *element = nullptr;
    if (text.empty() || !font)
        return;
    *element = limit > 0 ? widget_add_text_limit(widget, x, y, limit, font, color, text.c_str())
                         : widget_add_text(widget, x, y, font, color, text.c_str());
}

// Returns 0 for a null font or empty text; a positive limit measures with the same limit that
// widget_parts_text would draw with.
int widget_parts_text_width(font_t *font, const std::string &text, int limit)
{
    int w = 0, h = 0;
    if (!font || text.empty())
        return 0;
    if (limit > 0)
        font_get_dimensions_limit(font, text.c_str(), &w, &h, limit);
    else
        font_get_dimensions(font, text.c_str(), &w, &h);
    return w;
}

// Height is measured on the single character "0", and is 0 for a null font.
int widget_parts_font_height(font_t *font)
{
    int w = 0, h = 0;
    if (font)
        font_get_dimensions(font, "0", &w, &h);
    return h;
}

// Example: top 0, h 50 and a font 20 high give 15.
int widget_parts_center_y(font_t *font, int top, int h) { return top + (h - widget_parts_font_height(font)) / 2; }

std::string widget_parts_vformat(size_t max, const char *format, va_list ap)
{
    return widget_frame_vformat(max, format, ap);
}
