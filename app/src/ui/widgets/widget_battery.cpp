/*
 * A battery indicator widget with a voltage text left of x 80 and, from x 100, a background image
 * carrying ten bar images. A different background is shown when no battery is present.
 * battery_widget_create builds every element once, and the setters store level, voltage or
 * presence. Unchanged or out-of-range values are ignored. layout only switches the visibility of
 * the prebuilt elements.
 */
#include "app/ui/widgets/widget_battery.h"

#include <cstdio>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

// The bars are 10 px apart, and each stands for 10 percent.
constexpr int kBars = 10;

struct battery_widget {
    font_t *font = nullptr;
    element_t *bg = nullptr, *na_bg = nullptr;
    element_t *bars[kBars] = {};
    element_t *voltage_text = nullptr;
    // Until the first set, the widget shows no battery, a full level and no voltage.
    int present = 0, level = 100, voltage = 0;
};

widget_handlers_t handlers = {nullptr, nullptr, widget_kind_free<battery_widget>};

battery_widget *of(widget_t *widget) { return widget_kind_of<battery_widget>(widget, &handlers); }

void layout(battery_widget *b)
{
    widget_parts_show(b->bg, b->present);
    widget_parts_show(b->na_bg, !b->present);
    // The red bar shows even when empty, as long as there is a battery.
    const int last = b->level / 10 < kBars - 1 ? b->level / 10 : kBars - 1;
    for (int i = 0; i < kBars; ++i)
        widget_parts_show(b->bars[i], b->present && i <= last);
}

} // namespace

widget_t *battery_widget_create(font_t *font, image_t *background, image_t *na_background, image_t *green_bar,
                                image_t *yellow_bar, image_t *orange_bar, image_t *red_bar)
{
    int bw = 0, bh = 0;
    image_info(background, &bw, &bh);
    battery_widget *b = nullptr;
    widget_t *widget = widget_frame_create(bw + 100, bh + 2, &handlers, &b);
    if (!widget)
        return nullptr;
    b->font = font;
    b->bg = widget_parts_image(widget, 100, 2, background);
    b->na_bg = widget_parts_image(widget, 100, 2, na_background);
    for (int i = 0; i < kBars; ++i) {
        // Colour by index: 0 red, 1 orange, 2 and 3 yellow, 4 to 9 green.
        image_t *bar = i == 0 ? red_bar : i == 1 ? orange_bar : i < 4 ? yellow_bar : green_bar;
        b->bars[i] = widget_parts_image(widget, 102 + 10 * i, 4, bar);
    }
    layout(b);
    return widget;
}

void battery_widget_set_voltage(widget_t *widget, int tenths)
{
    battery_widget *b = of(widget);
    // Accepts 0 to 280 tenths of a volt. A value of 0 draws an empty text.
    if (!b || tenths < 0 || tenths > 280 || tenths == b->voltage)
        return;
    b->voltage = tenths;
    char text[16] = "";
    if (tenths > 0)
        snprintf(text, sizeof(text), "%d.%dV", tenths / 10, tenths % 10);
    // Ends at x 80; a text wider than that starts at 0 rather than being cut.
    const int x = 80 - widget_parts_text_width(b->font, text);
    widget_parts_text(widget, &b->voltage_text, x > 0 ? x : 0, 0, 0, b->font, 0xffffffff, text);
}

void battery_widget_set_level(widget_t *widget, int percent)
{
    battery_widget *b = of(widget);
    if (!b || percent < 0 || percent > 100 || percent == b->level)
        return;
    b->level = percent;
    layout(b);
}

void battery_widget_set_present(widget_t *widget, int on)
{
    battery_widget *b = of(widget);
    // !!on turns any nonzero value into 1 before comparing.
    if (!b || b->present == !!on)
        return;
    b->present = !!on;
    layout(b);
}
