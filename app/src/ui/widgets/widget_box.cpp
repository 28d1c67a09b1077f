#include "app/ui/widgets/widget_box.h"

#include <new>

#include "brenmar/gui/widget_frame.h"

namespace
{

struct box_widget {
    uint32_t bg_color = 0xff000000;
    uint32_t border_color = 0;
    int border_width = 0;
    widget_frame frame{};
};

void box_free(widget_t *widget) { delete static_cast<box_widget *>(widget_get_private(widget)); }

widget_handlers_t box_handlers = {nullptr, nullptr, box_free};

box_widget *box_of(widget_t *widget)
{
    if (!widget || widget->handlers != &box_handlers)
        return nullptr;
    return static_cast<box_widget *>(widget->widget_data);
}

void box_update(widget_t *widget, box_widget *b)
{
    widget_frame_layout(widget, &b->frame, b->border_width, b->bg_color, b->border_color);
}

} // namespace

widget_t *box_widget_create(int w, int h)
{
    box_widget *b = nullptr;
    widget_t *widget = widget_frame_create(w, h, &box_handlers, &b);
    if (widget)
        box_update(widget, b);
    return widget;
}

void box_widget_set_bg_color(widget_t *widget, uint32_t color)
{
    if (box_widget *b = box_of(widget)) {
        b->bg_color = color;
        box_update(widget, b);
    }
}

void box_widget_set_border_color(widget_t *widget, uint32_t color)
{
    if (box_widget *b = box_of(widget)) {
        b->border_color = color;
        box_update(widget, b);
    }
}

void box_widget_set_border_width(widget_t *widget, int width)
{
    box_widget *b = box_of(widget);
    if (!b || width < 0)
        return;
    b->border_width = width;
    box_update(widget, b);
}
