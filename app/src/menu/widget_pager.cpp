/*
 * Draws a 292x36 page indicator that reads "Page N of M". It has a bordered box inset 30 pixels on
 * each side, and arrows sit in those margins. texts rebuilds the centred label whenever the page
 * or count changes. layout then picks the colours, the focus images and the arrows from the
 * focused and editing flags. Page and count are stored exactly as given.
 */
#include "app/menu/widget_pager.h"

#include <cstdio>

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 292, kH = 36;

struct pager_widget {
    int style = 0;
    font_t *font = nullptr;
    uint32_t text_color = 0;
    widget_rects rects;
    element_t *focus_image = nullptr, *focused_image = nullptr, *forward = nullptr, *back = nullptr;
    row_frame_text text; // white when focused
    int page = 1, count = 1, focused = 0, editing = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<pager_widget>};

pager_widget *of(widget_t *widget) { return widget_kind_of<pager_widget>(widget, &handlers); }

void layout(widget_t *widget, pager_widget *p)
{
    // Focus overrides style: focused is green, style 1 is white, and any other style is black.
    const uint32_t bg = p->focused ? kRowGreen : p->style == 1 ? 0xffffffff : 0xff000000;
    p->rects.set(widget, widget_parts_box(30, 0, kW - 60, kH, 3, bg, p->focused || p->editing ? kRowWhite : kRowGrey));
    p->text.show(p->focused);
    // The focused image replaces the plain focus image only when it exists and the pager is
    // focused but not editing. Both images are hidden while editing.
    const bool focused_look = p->focused && !p->editing && p->focused_image;
    widget_parts_show(p->focused_image, focused_look);
    widget_parts_show(p->focus_image, !p->editing && !focused_look);
    // The arrows appear only while editing, and only toward pages that exist. On page 1 of 1, both
    // stay hidden.
    widget_parts_show(p->back, p->editing && p->page > 1);
    widget_parts_show(p->forward, p->editing && p->page < p->count);
}

void texts(widget_t *widget, pager_widget *p)
{
    char text[127];
    snprintf(text, sizeof(text), "Page %d of %d", p->page, p->count);
    // The label is centred across the full 292-pixel width, margins included.
    const int x = (kW - widget_parts_text_width(p->font, text)) / 2;
    const int y = widget_parts_center_y(p->font, 0, kH);
    p->text.set(widget, x, y, 0, p->font, p->text_color, text);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &pager_widget::focused, focus, layout);
}

// An arrow in the margin beside the frame, centred vertically.
element_t *arrow(widget_t *widget, image_t *image, int right)
{
    int w = 0, h = 0;
    image_info(image, &w, &h);
    // A right arrow is placed flush with the right edge, at kW minus its own width. A left arrow
    // sits at x=0.
    return widget_parts_image(widget, right ? kW - w : 0, (kH - h) / 2, image);
}

} // namespace

widget_t *pager_widget_create(int style, font_t *font, image_t *focus_image, image_t *focused_image,
                              image_t *forward_arrow, image_t *back_arrow, uint32_t text_color)
{
    pager_widget *p = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &handlers, &p);
    if (!widget)
        return nullptr;
    p->style = style;
    p->font = font;
    p->text_color = text_color;
    p->focus_image = widget_parts_image(widget, 0, 0, focus_image);
    p->focused_image = widget_parts_image(widget, 0, 0, focused_image);
    p->forward = arrow(widget, forward_arrow, 1);
    p->back = arrow(widget, back_arrow, 0);
    texts(widget, p);
    layout(widget, p);
    return widget;
}

void pager_widget_set_page(widget_t *widget, int page)
{
    if (pager_widget *p = of(widget); p && p->page != page) {
        p->page = page;
        texts(widget, p);
        layout(widget, p);
    }
}

void pager_widget_set_page_count(widget_t *widget, int count)
{
    if (pager_widget *p = of(widget); p && p->count != count) {
        p->count = count;
        texts(widget, p);
        layout(widget, p);
    }
}

void pager_widget_set_editing(widget_t *widget, int on)
{
    // Any nonzero value is normalised to 1, so repeated truthy values compare equal in
    // widget_kind_set.
    on = on ? 1 : 0;
    widget_kind_set(widget, &handlers, &pager_widget::editing, on, layout);
}
