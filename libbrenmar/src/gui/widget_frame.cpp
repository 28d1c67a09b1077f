/*
 * Builds a widget's frame out of its elements: a background rectangle inside four border
 * rectangles, a centred image and a line of text, each held through an element pointer the caller
 * keeps. Each set or layout call removes the element it replaces before adding a new one placed by
 * the widget's current size. The variants that take a record compare their arguments with the ones
 * it last stored and return early when nothing changed, so they can run on every redraw.
 */
#include "brenmar/gui/widget_frame.h"

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "brenmar/base/utf8.h"

namespace
{

bool same_insets(const widget_insets &a, const widget_insets &b)
{
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

} // namespace

void widget_frame_remove(widget_t *widget, element_t **element)
{
    if (*element)
        widget_remove_element(widget, *element);
    *element = nullptr;
}

void widget_frame_raise(element_t *element)
{
    if (element)
        element_place_on_top(element);
}

void widget_frame_layout(widget_t *widget, widget_frame *frame, int b, uint32_t bg_color, uint32_t border_color)
{
    int W = 0, H = 0;
    widget_get_location(widget, nullptr, nullptr, &W, &H);
    // Only a bordered frame is ever skipped; with b of 0 the rectangles are removed again and the
    // colour set each time, and the record is left as it was, so a later bordered call finds no
    // background and builds anew.
    if (b != 0 && frame->bg && frame->w == W && frame->h == H && frame->b == b && frame->bg_color == bg_color &&
        frame->border_color == border_color)
        return;
    // All five go before any is added, so a frame resized or recoloured keeps no stale rectangle.
    for (element_t **e : {&frame->border_l, &frame->border_r, &frame->border_t, &frame->border_b, &frame->bg})
        widget_frame_remove(widget, e);
    if (b == 0) {
        widget_set_bg_color(widget, bg_color);
        return;
    }
    widget_set_bg_color(widget, 0);
    // Left and right borders take the full height and top and bottom fill between them: for W =
    // 100, H = 40, b = 2 the background is 96 x 36 at (2, 2), the right border 2 x 40 at (98, 0),
    // the bottom one 96 x 2 at (2, 38).
    frame->bg = widget_add_rectangle(widget, b, b, W - 2 * b, H - 2 * b, bg_color);
    frame->border_l = widget_add_rectangle(widget, 0, 0, b, H, border_color);
    frame->border_r = widget_add_rectangle(widget, W - b, 0, b, H, border_color);
    frame->border_t = widget_add_rectangle(widget, b, 0, W - 2 * b, b, border_color);
    frame->border_b = widget_add_rectangle(widget, b, H - b, W - 2 * b, b, border_color);
    frame->w = W;
    frame->h = H;
    frame->b = b;
    frame->bg_color = bg_color;
    frame->border_color = border_color;
}

void widget_frame_stack(widget_t *widget, std::span<element_t *const> content)
{
    // In order when the set elements are the top ones, bottom to top.
    bool in_order = true;
    // The tail is the topmost element; content is walked from its last entry back while the list
    // is walked downward, skipping null entries.
    linked_node_t *n = widget->elements ? widget->elements->tail : nullptr;
    for (auto e = content.rbegin(); e != content.rend() && in_order; ++e) {
        if (!*e)
            continue;
        in_order = n && n->data == *e;
        n = n ? n->prev : nullptr;
    }
    if (in_order)
        return;
    // Raising each in turn leaves the last of content on top, which is the order the check above
    // looks for.
    for (element_t *e : content)
        widget_frame_raise(e);
}

void widget_frame_set_image(widget_t *widget, element_t **element, image_t *image)
{
    widget_frame_remove(widget, element);
    int W = 0, H = 0, iw = 0, ih = 0;
    // No image is an ordinary state of a frame (an empty slot of a skin),
    // not a fault worth a warning.
    if (!image)
        return;
    widget_get_location(widget, nullptr, nullptr, &W, &H);
    // An image larger than the widget gets a negative offset: W = 100 and iw = 140 give x = -20.
    image_info(image, &iw, &ih);
    *element = widget_add_image(widget, (W - iw) / 2, (H - ih) / 2, image);
}

void widget_frame_set_image(widget_t *widget, widget_frame_image *image, image_t *picture)
{
    int W = 0, H = 0;
    widget_get_location(widget, nullptr, nullptr, &W, &H);
    SDL_Surface *surface = picture ? picture->surface : nullptr;
    // The surface, not the image record, is compared, and a change of widget size places the image
    // again.
    if (image->element && image->surface == surface && image->w == W && image->h == H)
        return;
    widget_frame_set_image(widget, &image->element, picture);
    *image = {image->element, surface, W, H};
}

void widget_frame_set_text(widget_t *widget, element_t **element, font_t *font, widget_h_align h_align,
                           widget_insets insets, uint32_t color, const char *text, int reverse)
{
    widget_frame_remove(widget, element);
    if (!text || !*text)
        return;
    int W = 0, H = 0, tw = 0, th = 0;
    widget_get_location(widget, nullptr, nullptr, &W, &H);
    // The width is limited to the space between the insets: W = 200 with insets 10 and 10 and a
    // text 100 wide puts it at x = 50 centred or x = 90 right-aligned.
    const int avail = W - insets.left - insets.right;
    font_get_dimensions_limit(font, text, &tw, &th, avail);
    int x = insets.left;
    if (h_align == WIDGET_H_ALIGN_CENTER)
        x = insets.left + (avail - tw) / 2;
    else if (h_align == WIDGET_H_ALIGN_RIGHT)
        x = W - tw - insets.right;
    const int y = insets.top + (H - insets.top - insets.bottom - th) / 2;
    *element = reverse ? widget_add_text_limit_r(widget, x, y, avail, font, color, text)
                       : widget_add_text_limit(widget, x, y, avail, font, color, text);
}

void widget_frame_set_text(widget_t *widget, widget_frame_text *line, font_t *font, widget_h_align h_align,
                           widget_insets insets, uint32_t color, const char *text, int reverse)
{
    int W = 0, H = 0;
    widget_get_location(widget, nullptr, nullptr, &W, &H);
    // Null text is treated as empty, which removes the element and adds none.
    if (!text)
        text = "";
    if (line->element && line->text == text && line->font == font && line->h_align == h_align &&
        same_insets(line->insets, insets) && line->color == color && line->reverse == reverse && line->w == W &&
        line->h == H)
        return;
    widget_frame_set_text(widget, &line->element, font, h_align, insets, color, text, reverse);
    *line = {line->element, text, font, h_align, insets, color, reverse, W, H};
}

std::string widget_frame_vformat(size_t max, const char *format, va_list ap)
{
    if (!format)
        return std::string();
    // The whole text first, so that the cut at `max` bytes can keep out a
    // character that would not fit whole.
    va_list measure;
    // Measuring consumes a va_list, so the length is taken from a copy and ap is kept for the
    // second pass.
    va_copy(measure, ap);
    const int n = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A formatting error or an empty result both give an empty string.
    if (n <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, ap);
    std::string text(buffer.data(), static_cast<size_t>(n));
    text.resize(utf8_floor(text, max));
    return text;
}
