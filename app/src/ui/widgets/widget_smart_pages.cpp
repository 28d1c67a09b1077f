/*
 * Draws a page indicator in one of two modes chosen by sunhood: a three-page strip or a six-page
 * strip, each with its own arrows. It adds a marker image moved under the current page and an
 * optional black box holding the page number. All images are created once in
 * smart_pages_widget_create, and layout derives their visibility and positions from the fields.
 * Each setter stores a value and runs layout, either directly or through widget_kind_set. Leaving
 * six-page mode pulls the page back into the three-page range.
 */
#include "app/ui/widgets/widget_smart_pages.h"

#include <string>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 281, kH = 109;
constexpr int kBoxX = 101, kBoxW = 78, kBoxH = 72;

struct smart_pages_widget {
    font_t *font = nullptr;
    element_t *strip[2] = {nullptr, nullptr};  // three pages, six pages
    element_t *arrows[2] = {nullptr, nullptr}; // likewise
    element_t *marker = nullptr;
    element_t *box = nullptr, *number = nullptr;
    // page counts from 0; sunhood is 0 or 1 and indexes strip and arrows.
    int sunhood = 0, page = 0, show_number = 0, show_arrows = 1;
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<smart_pages_widget>};

smart_pages_widget *of(widget_t *widget) { return widget_kind_of<smart_pages_widget>(widget, &handlers); }

// Centred horizontally, standing on the bottom edge.
element_t *bottom_image(widget_t *widget, image_t *image)
{
    // Example: an image 201 wide and 30 high lands at x 40, y 79.
    int w = 0, h = 0;
    image_info(image, &w, &h);
    return widget_parts_image(widget, (kW - w) / 2, kH - h, image);
}

void layout(widget_t *widget, smart_pages_widget *p)
{
    // Only the pair matching the mode is shown, and the arrows also need show_arrows.
    for (int six = 0; six < 2; ++six) {
        widget_parts_show(p->strip[six], p->sunhood == six);
        widget_parts_show(p->arrows[six], p->sunhood == six && p->show_arrows);
    }
    if (p->marker)
        element_move(p->marker, (p->sunhood ? 20 : 87) + 45 * p->page, 90);
    widget_parts_show(p->box, p->show_number);
    // The number text is rebuilt on every layout, even while hidden, and centred in the box: a "3"
    // 14 pixels wide starts at x 133.
    const std::string text = std::to_string(p->page + 1);
    const int x = kBoxX + (kBoxW - widget_parts_text_width(p->font, text)) / 2;
    widget_parts_text(widget, &p->number, x, widget_parts_center_y(p->font, 0, kBoxH), 0, p->font, 0xffffffff, text);
    widget_parts_show(p->number, p->show_number);
}

// field is a member pointer, so one helper serves every int setting.
void set(widget_t *widget, int smart_pages_widget::*field, int value)
{
    widget_kind_set(widget, &handlers, field, value, layout);
}

} // namespace

widget_t *smart_pages_widget_create(font_t *font, image_t *pages, image_t *pages6, image_t *arrows, image_t *arrows6,
                                    image_t *marker)
{
    smart_pages_widget *p = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &handlers, &p);
    if (!widget)
        return nullptr;
    p->font = font;
    p->strip[0] = bottom_image(widget, pages);
    p->strip[1] = bottom_image(widget, pages6);
    p->arrows[0] = bottom_image(widget, arrows);
    p->arrows[1] = bottom_image(widget, arrows6);
    p->marker = widget_parts_image(widget, 87, 90, marker);
    p->box = widget_add_rectangle(widget, kBoxX, 0, kBoxW, kBoxH, 0xff000000);
    layout(widget, p);
    return widget;
}

void smart_pages_widget_show_arrows(widget_t *widget, int on) { set(widget, &smart_pages_widget::show_arrows, !!on); }

void smart_pages_widget_show_number(widget_t *widget, int on) { set(widget, &smart_pages_widget::show_number, !!on); }

void smart_pages_widget_set_sunhood(widget_t *widget, int on)
{
    smart_pages_widget *p = of(widget);
    if (!p || p->sunhood == !!on)
        return;
    p->sunhood = !!on;
    // Three-page mode has pages 0 to 2, so page 4 becomes 2 before the layout.
    if (!p->sunhood && p->page > 2)
        p->page = 2;
    layout(widget, p);
}

void smart_pages_widget_set_page(widget_t *widget, int page)
{
    smart_pages_widget *p = of(widget);
    // Pages outside the current mode's range are ignored, not clamped.
    if (!p || page < 0 || page > (p->sunhood ? 5 : 2))
        return;
    set(widget, &smart_pages_widget::page, page);
}
