#include "app/ui/widgets/widget_button.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "brenmar/gui/widget_frame.h"

namespace
{

struct button_widget {
    int state = 0;
    uint32_t bg_color[2] = {0xff000000, 0};
    int bg_color_set[2] = {0, 0};
    int border_width[2] = {0, 0};
    int border_width_set[2] = {0, 0};
    uint32_t border_color[2] = {0, 0};
    int border_color_set[2] = {0, 0};
    element_t *image[2] = {nullptr, nullptr};
    element_t *text[2] = {nullptr, nullptr};
    widget_frame frame{};
};

void button_free(widget_t *widget) { delete static_cast<button_widget *>(widget_get_private(widget)); }

void button_set_focus(widget_t *widget, int focus);

widget_handlers_t button_handlers = {button_set_focus, nullptr, button_free};

button_widget *button_of(widget_t *widget)
{
    if (!widget || widget->handlers != &button_handlers)
        return nullptr;
    return static_cast<button_widget *>(widget->widget_data);
}

template <typename T> T effective(const button_widget *b, const T (&value)[2], const int (&set)[2])
{
    return b->state == 1 && set[1] ? value[1] : value[0];
}

// The state-1 element shows only in state 1; the state-0 element in state
// 0, and in state 1 when there is no state-1 element.
void show_pair(element_t *const (&e)[2], int state)
{
    if (e[1])
        element_enable(e[1], state == 1);
    if (e[0])
        element_enable(e[0], state == 0 || !e[1]);
}

void button_update(widget_t *widget, button_widget *b)
{
    widget_frame_layout(widget, &b->frame, effective(b, b->border_width, b->border_width_set),
                        effective(b, b->bg_color, b->bg_color_set), effective(b, b->border_color, b->border_color_set));
    show_pair(b->image, b->state);
    show_pair(b->text, b->state);
    widget_frame_raise(b->image[1]);
    widget_frame_raise(b->image[0]);
    widget_frame_raise(b->text[1]);
    widget_frame_raise(b->text[0]);
}

void button_set_focus(widget_t *widget, int focus)
{
    if (button_widget *b = button_of(widget)) {
        b->state = focus ? 1 : 0;
        button_update(widget, b);
    }
}

bool valid_state(int state) { return state == 0 || state == 1; }

} // namespace

widget_t *button_widget_create(int w, int h)
{
    button_widget *b = nullptr;
    widget_t *widget = widget_frame_create(w, h, &button_handlers, &b);
    if (widget)
        button_update(widget, b);
    return widget;
}

void button_widget_set_label(widget_t *widget, int state, font_t *font, widget_h_align h_align, widget_insets insets,
                             uint32_t color, const char *format, ...)
{
    button_widget *b = button_of(widget);
    if (!b || !valid_state(state))
        return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format ? format : "", ap);
    va_end(ap);
    widget_frame_set_text(widget, &b->text[state], font, h_align, insets, color, text, 0);
    button_update(widget, b);
}

void button_widget_set_image(widget_t *widget, int state, image_t *image)
{
    button_widget *b = button_of(widget);
    if (!b || !valid_state(state))
        return;
    widget_frame_set_image(widget, &b->image[state], image);
    button_update(widget, b);
}

void button_widget_set_bg_color(widget_t *widget, int state, uint32_t color)
{
    button_widget *b = button_of(widget);
    if (!b || !valid_state(state) || b->bg_color[state] == color)
        return;
    b->bg_color[state] = color;
    b->bg_color_set[state] = 1;
    button_update(widget, b);
}

void button_widget_set_border_width(widget_t *widget, int state, int width)
{
    button_widget *b = button_of(widget);
    if (!b || !valid_state(state) || width < 0)
        return;
    b->border_width[state] = width;
    b->border_width_set[state] = 1;
    button_update(widget, b);
}

void button_widget_set_border_color(widget_t *widget, int state, uint32_t color)
{
    button_widget *b = button_of(widget);
    if (!b || !valid_state(state))
        return;
    b->border_color[state] = color;
    b->border_color_set[state] = 1;
    button_update(widget, b);
}
