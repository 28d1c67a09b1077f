/*
 * Draws a two-state menu button from coloured rectangles plus optional per-state images and text
 * labels. Every setter validates the state index (0 or 1), stores the value, and calls layout to
 * rebuild the whole picture from the stored fields. State 1 is the focused state and is entered
 * through the focus handler. While focused, a hold-progress value shrinks the state-1 background
 * fill from the left, so the fill drains as the hold advances.
 */
#include "app/menu/widget_menubutton.h"

#include <string>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

// Per-widget data stored by the frame; state is 0 or 1 and selects which half of each two_state is
// drawn.
struct menubutton_widget {
    int state = 0;
    two_state<uint32_t> bg_color{{0xff000000, 0}};
    two_state<int> border_width;
    two_state<uint32_t> border_color;
    element_t *image[2] = {nullptr, nullptr};
    element_t *text[2] = {nullptr, nullptr};
    widget_rects rects;
    int remainder = 100; // of the inner width the focus fill covers, in percent
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<menubutton_widget>};

menubutton_widget *of(widget_t *widget) { return widget_kind_of<menubutton_widget>(widget, &handlers); }

bool valid_state(int state) { return state == 0 || state == 1; }

// The inner background always uses state 0's colour. A state-1 fill, when one is set, is laid on
// top and anchored to the right edge. Example: w=112, border 3, remainder 60 gives an inner width
// of 106 and f=63, so the fill starts at x=112-3-63=46.
void layout(widget_t *widget, menubutton_widget *m)
{
    int w = 0, h = 0;
    widget_get_location(widget, nullptr, nullptr, &w, &h);
    const bool focused = m->state == 1;
    const int a = m->border_width.in(m->state);
    const uint32_t b = m->border_color.in(m->state);
    std::vector<widget_rect_spec> rects = {{a, a, w - 2 * a, h - 2 * a, m->bg_color.value[0]}};
    if (focused && m->bg_color.set[1]) {
        const int f = (w - 2 * a) * m->remainder / 100;
        // At remainder 0 the fill has no width and is left out, so only the state-0 background
        // shows.
        if (f > 0)
            rects.push_back({w - a - f, a, f, h - 2 * a, m->bg_color.value[1]});
    }
    // Four border strips: the left and right strips span the full height, and the top and bottom
    // strips fit between them, so no corner is drawn twice.
    if (a > 0) {
        rects.push_back({0, 0, a, h, b});
        rects.push_back({w - a, 0, a, h, b});
        rects.push_back({a, 0, w - 2 * a, a, b});
        rects.push_back({a, h - a, w - 2 * a, a, b});
    }
    m->rects.set(widget, rects);
    // State 1's own image and text show in state 1; state 0's in state 0,
    // and in state 1 when state 1 has none.
    auto show_pair = [focused](element_t *const(&pair)[2]) {
        widget_parts_show(pair[1], focused);
        widget_parts_show(pair[0], !focused || !pair[1]);
    };
    show_pair(m->image);
    show_pair(m->text);
    // The images are raised before the texts, so the labels are raised last.
    for (element_t *e : {m->image[1], m->image[0], m->text[1], m->text[0]})
        widget_frame_raise(e);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &menubutton_widget::state, focus, layout);
}

} // namespace

// The frame fills m with the new per-widget data. The first layout draws state 0 with no border,
// because all border widths are still unset.
widget_t *menubutton_widget_create(int w, int h)
{
    menubutton_widget *m = nullptr;
    widget_t *widget = widget_frame_create(w, h, &handlers, &m);
    if (widget)
        layout(widget, m);
    return widget;
}

void menubutton_widget_set_bg_color(widget_t *widget, int state, uint32_t color)
{
    menubutton_widget *m = of(widget);
    // The colour is compared before assign, so setting the same colour does not trigger a
    // relayout.
    if (!m || !valid_state(state) || m->bg_color.value[state] == color)
        return;
    m->bg_color.assign(state, color);
    layout(widget, m);
}

void menubutton_widget_set_border_width(widget_t *widget, int state, int width)
{
    menubutton_widget *m = of(widget);
    // Negative widths are ignored. The return value of assign decides whether a relayout is
    // needed.
    if (m && valid_state(state) && width >= 0 && m->border_width.assign(state, width))
        layout(widget, m);
}

void menubutton_widget_set_border_color(widget_t *widget, int state, uint32_t color)
{
    menubutton_widget *m = of(widget);
    if (m && valid_state(state) && m->border_color.assign(state, color))
        layout(widget, m);
}

// The label is always rebuilt and relaid out, even when the text has not changed. The formatted
// text is passed through with 511 as its limit.
void menubutton_widget_set_label(widget_t *widget, int state, font_t *font, widget_h_align h_align, int left, int right,
                                 int top, int bottom, uint32_t color, const char *format, ...)
{
    menubutton_widget *m = of(widget);
    if (!m || !valid_state(state))
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_parts_vformat(511, format, ap);
    va_end(ap);
    widget_frame_set_text(widget, &m->text[state], font, h_align, widget_insets{left, right, top, bottom}, color,
                          text.c_str(), 0);
    layout(widget, m);
}

void menubutton_widget_set_image(widget_t *widget, int state, image_t *image)
{
    menubutton_widget *m = of(widget);
    if (!m || !valid_state(state))
        return;
    // If the new image has the same surface, nothing is done. A null image still goes through
    // set_image and layout.
    if (m->image[state] && image && m->image[state]->surface == image->surface)
        return;
    widget_frame_set_image(widget, &m->image[state], image);
    layout(widget, m);
}

void menubutton_widget_set_image_alpha(widget_t *widget, int state, int alpha)
{
    if (menubutton_widget *m = of(widget); m && valid_state(state))
        widget_parts_alpha(m->image[state], alpha);
}

// Values above 100 are ignored and negative values count as 0. Example: 25 gives a remainder of
// 75, so the focus fill covers 75% of the inner width.
void menubutton_widget_set_hold_progress(widget_t *widget, int percent)
{
    menubutton_widget *m = of(widget);
    if (!m || percent > 100)
        return;
    const int remainder = 100 - (percent < 0 ? 0 : percent);
    if (remainder == m->remainder)
        return;
    m->remainder = remainder;
    layout(widget, m);
}
