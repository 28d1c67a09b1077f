#include "brenmar/gui/widget_label.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "brenmar/gui/widget_frame.h"

namespace
{

struct label_widget {
    uint32_t bg_color = 0xff000000;
    int border_width = 0;
    uint32_t border_color = 0;
    element_t *image = nullptr;
    element_t *label = nullptr;
    widget_frame frame{};
    int limit_reverse = 0;
};

void label_free(widget_t *widget) { delete static_cast<label_widget *>(widget_get_private(widget)); }

widget_handlers_t label_handlers = {nullptr, nullptr, label_free};

label_widget *label_of(widget_t *widget)
{
    if (!widget || widget->handlers != &label_handlers)
        return nullptr;
    return static_cast<label_widget *>(widget->widget_data);
}

void update(widget_t *widget, label_widget *l)
{
    widget_frame_layout(widget, &l->frame, l->border_width, l->bg_color, l->border_color);
    widget_frame_raise(l->image);
    widget_frame_raise(l->label);
}

} // namespace

widget_t *label_widget_create(int w, int h)
{
    label_widget *l = nullptr;
    widget_t *widget = widget_frame_create(w, h, &label_handlers, &l);
    if (widget)
        update(widget, l);
    return widget;
}

void label_widget_set_label(widget_t *widget, font_t *font, widget_h_align h_align, widget_insets insets,
                            uint32_t color, const char *format, ...)
{
    label_widget *l = label_of(widget);
    if (!l)
        return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format ? format : "", ap);
    va_end(ap);
    widget_frame_set_text(widget, &l->label, font, h_align, insets, color, text, l->limit_reverse);
    update(widget, l);
}

void label_widget_set_image(widget_t *widget, image_t *image)
{
    label_widget *l = label_of(widget);
    if (!l)
        return;
    widget_frame_set_image(widget, &l->image, image);
    update(widget, l);
}

void label_widget_set_bg_color(widget_t *widget, uint32_t color)
{
    if (label_widget *l = label_of(widget)) {
        l->bg_color = color;
        update(widget, l);
    }
}

void label_widget_set_border_color(widget_t *widget, uint32_t color)
{
    if (label_widget *l = label_of(widget)) {
        l->border_color = color;
        update(widget, l);
    }
}

void label_widget_set_border_width(widget_t *widget, int width)
{
    label_widget *l = label_of(widget);
    if (!l || width < 0)
        return;
    l->border_width = width;
    update(widget, l);
}

void label_widet_set_limit_reverse(widget_t *widget, int reverse)
{
    if (label_widget *l = label_of(widget))
        l->limit_reverse = reverse;
}

void label_widget_get_text_rect(widget_t *widget, rect_t *rect)
{
    if (!rect)
        return;
    *rect = rect_t{};
    if (label_widget *l = label_of(widget); l && l->label)
        element_get_location(l->label, &rect->orig.x, &rect->orig.y, &rect->size.w, &rect->size.h);
}
