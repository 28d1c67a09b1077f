/*
 * A gauge for a level 0..100 of one image channel. It has a 15x100 bar, drawn by draw_bar as a
 * gradient for red, green or blue or as three saturation stripes, a one-pixel marker at the level,
 * and the number above. Setters store the value and call layout, which redraws the frame and
 * number through gauge_rects and gauge_number and moves the marker. Focus arrives through
 * set_focus in the handlers table.
 */
#include "app/menu/widget_imagelevel.h"

#include "app/menu/widget_gauge.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kMarkerW = 19, kMarkerH = 1;

struct imagelevel_widget {
    font_t *font = nullptr;
    int channel = 0;
    widget_rects rects;
    element_t *bar = nullptr, *marker = nullptr, *number = nullptr;
    int level = 0, focused = 0, adjusting = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<imagelevel_widget>};

imagelevel_widget *of(widget_t *widget) { return widget_kind_of<imagelevel_widget>(widget, &handlers); }

void draw_bar(element_t *element, uint32_t *pixels)
{
    const imagelevel_widget *l = of(element_widget(element));
    if (!l)
        return;
    int w = 0, h = 0;
    element_get_location(element, nullptr, nullptr, &w, &h);
    for (int i = 0; i < h; ++i) {
        uint32_t *row = pixels + static_cast<size_t>(i) * w;
        // Any other channel leaves the bar's pixels unwritten.
        if (l->channel >= IMAGELEVEL_RED && l->channel <= IMAGELEVEL_BLUE) {
            // Brightness falls from 255 at the top row to 255 / h at the bottom; with h = 100 the
            // bottom row is 2.
            const auto c = static_cast<uint32_t>((h - i) * 255 / h);
            const int shift = 8 * (IMAGELEVEL_BLUE - l->channel); // red 16, green 8, blue 0
            for (int x = 0; x < w; ++x)
                row[x] = 0xff000000 | c << shift;
        } else if (l->channel == IMAGELEVEL_SATURATION) {
            // s rises from 0 at the top; with h = 100 the bottom row gets 125.
            const auto s = static_cast<uint32_t>(127 * i / h);
            const uint32_t grey = 0xff000000 | s << 16 | s << 8 | s;
            for (int x = 0; x < w; ++x) {
                const int stripe = x * 3 / w; // red, green, blue from the left
                const int shift = 16 - 8 * stripe;
                // Each stripe's own channel is 254 - s and the other two are s, so the top row is
                // pure colour that greys toward the bottom. At row 50, s = 63 and the stripe
                // channel is 191.
                row[x] = (grey & ~(0xffu << shift)) | (254 - s) << shift;
            }
        }
    }
}

element_ops bar_ops = {draw_bar};

void layout(widget_t *widget, imagelevel_widget *l)
{
    gauge_rects(widget, &l->rects, rect_t{{11, 29}, {17, 102}}, l->focused, l->adjusting);
    gauge_number(widget, &l->number, l->font, l->level, l->focused);
    if (l->marker) {
        // Level 0 puts the marker at y = 128 and level 100 at y = 32, within the bar's rows
        // 30..129. kMarkerH / 2 is 0 here.
        element_move(l->marker, (kGaugeW - kMarkerW) / 2, (9600 - l->level * 96) / 100 - kMarkerH / 2 + 32);
        // The marker is full strength only while adjusting.
        widget_parts_alpha(l->marker, l->adjusting ? 255 : 127);
    }
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &imagelevel_widget::focused, focus, layout);
}

} // namespace

widget_t *imagelevel_widget_create(int channel, font_t *font)
{
    imagelevel_widget *l = nullptr;
    widget_t *widget = widget_frame_create(kGaugeW, kGaugeH, &handlers, &l);
    if (!widget)
        return nullptr;
    l->font = font;
    l->channel = channel;
    l->bar = widget_add_rectangle(widget, 12, 30, 15, 100, 0xff000000);
    element_set_ops(l->bar, &bar_ops);
    l->marker = widget_add_rectangle(widget, 0, 0, kMarkerW, kMarkerH, 0xffffffff);
    layout(widget, l);
    return widget;
}

void imagelevel_widget_set_level(widget_t *widget, int level)
{
    imagelevel_widget *l = of(widget);
    if (!l)
        return;
    // Levels outside 0..100 are logged and ignored.
    if (level < 0 || level > 100) {
        LOGMSG(LOG_err, "imagelevel-widget: invalid saturation adjustment\n");
        return;
    }
    if (level != l->level) {
        l->level = level;
        layout(widget, l);
    }
}

void imagelevel_widget_set_adjusting(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    widget_kind_set(widget, &handlers, &imagelevel_widget::adjusting, on, layout);
}

int imagelevel_widget_get_adjusting(widget_t *widget)
{
    imagelevel_widget *l = of(widget);
    return l ? l->adjusting : 0;
}
