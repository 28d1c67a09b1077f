/*
 * A 98x36 hint that shows the word HOLD and an icon on opposite sides. With side nonzero the text
 * is at the left and the icon at the right; otherwise the text is right-aligned and the icon is at
 * the left.
 */
#include "app/menu/widget_hold_hint.h"

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 98, kH = 36, kIcon = 36;

struct hold_hint_widget {
    font_t *count_font = nullptr; // kept for the menus; the hint draws no count
    element_t *text = nullptr, *icon = nullptr;
    int side = 0;
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<hold_hint_widget>};

hold_hint_widget *of(widget_t *widget) { return widget_kind_of<hold_hint_widget>(widget, &handlers); }

} // namespace

widget_t *hold_hint_widget_create(font_t *count_font, font_t *text_font, int side)
{
    hold_hint_widget *h = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &handlers, &h);
    if (!widget)
        return nullptr;
    h->count_font = count_font;
    h->side = side;
    // With side zero the text is right-aligned against the widget's edge.
    const int x = side ? 0 : kW - widget_parts_text_width(text_font, "HOLD");
    widget_parts_text(widget, &h->text, x, widget_parts_center_y(text_font, 0, kH), 0, text_font, 0xffffffff, "HOLD");
    return widget;
}

void hold_hint_widget_set_image(widget_t *widget, image_t *image)
{
    hold_hint_widget *h = of(widget);
    // The same surface again is skipped; otherwise the old icon is replaced.
    if (!h || (h->icon && image && h->icon->surface == image->surface))
        return;
    widget_frame_remove(widget, &h->icon);
    h->icon = widget_parts_image(widget, h->side ? kW - kIcon : 0, 0, image);
}
