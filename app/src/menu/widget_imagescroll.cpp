/*
 * A gauge for a value -100..100, drawn as horizontal stripes inside an 18x100 bar that shift with
 * the value, with the number above. draw_bar reads value and adjusting, so changes to either also
 * mark the bar for redraw before layout redraws the frame and number. Focus arrives through
 * set_focus in the handlers table.
 */
#include "app/menu/widget_imagescroll.h"

#include "app/menu/widget_gauge.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct imagescroll_widget {
    font_t *font = nullptr;
    widget_rects rects;
    element_t *bar = nullptr, *number = nullptr;
    int value = 0, focused = 0, adjusting = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<imagescroll_widget>};

imagescroll_widget *of(widget_t *widget) { return widget_kind_of<imagescroll_widget>(widget, &handlers); }

// Stripes two rows on, two off, shifted by the value so they move with it.
void draw_bar(element_t *element, uint32_t *pixels)
{
    const imagescroll_widget *s = of(element_widget(element));
    if (!s)
        return;
    int w = 0, h = 0;
    element_get_location(element, nullptr, nullptr, &w, &h);
    // Stripes are slightly brighter while adjusting.
    const uint32_t stripe = s->adjusting ? 0xff666666 : 0xff555555;
    // Rows 1..h-2 and columns 2..w-3 leave a margin unpainted.
    for (int row = 1; row <= h - 2; ++row) {
        // value % 4 is -3..3 for negative values, so +4 keeps k non-negative. For value 0, row 1
        // gives k = 4 and is skipped, while row 3 gives k = 6 and is painted. Each step of value
        // shifts the pattern by one row.
        const int k = s->value % 4 + 4 + (row - 1);
        if (k % 4 != 2 && k % 4 != 3)
            continue;
        for (int x = 2; x <= w - 3; ++x)
            pixels[static_cast<size_t>(row) * w + x] = stripe;
    }
}

element_ops bar_ops = {draw_bar};

void layout(widget_t *widget, imagescroll_widget *s)
{
    gauge_rects(widget, &s->rects, rect_t{{10, 29}, {20, 102}}, s->focused, s->adjusting);
    gauge_number(widget, &s->number, s->font, s->value, s->focused);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &imagescroll_widget::focused, focus, layout);
}

} // namespace

widget_t *imagescroll_widget_create(font_t *font)
{
    imagescroll_widget *s = nullptr;
    widget_t *widget = widget_frame_create(kGaugeW, kGaugeH, &handlers, &s);
    if (!widget)
        return nullptr;
    s->font = font;
    s->bar = widget_add_rectangle(widget, 11, 30, 18, 100, 0xff000000);
    element_set_ops(s->bar, &bar_ops);
    layout(widget, s);
    return widget;
}

void imagescroll_widget_set_value(widget_t *widget, int value)
{
    imagescroll_widget *s = of(widget);
    if (!s)
        return;
    // Values outside -100..100 are logged and ignored.
    if (value < -100 || value > 100) {
        LOGMSG(LOG_err, "imagescroll-widget: invalid saturation adjustment\n");
        return;
    }
    if (value != s->value) {
        s->value = value;
        // The stripes depend on value, so the bar must be redrawn.
        element_set_needs_redraw(s->bar);
        layout(widget, s);
    }
}

void imagescroll_widget_set_adjusting(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    // Written out rather than through widget_kind_set because the bar's stripe colour depends on
    // adjusting and needs its own redraw.
    if (imagescroll_widget *s = of(widget); s && s->adjusting != on) {
        s->adjusting = on;
        element_set_needs_redraw(s->bar);
        layout(widget, s);
    }
}
