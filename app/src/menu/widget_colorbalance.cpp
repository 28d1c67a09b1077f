/*
 * A 140x140 colour-balance control: a 120x120 hue ring drawn per pixel through a custom draw op,
 * hue and strength numbers in boxes at the two top corners, four guide images and a strength
 * marker. The angle and distance of every ring pixel are computed once at creation into
 * ring_table, so draw_ring only maps each entry through ring_pixel with the current hue. Setters
 * check the range, store the value and call layout. Layout toggles the boxes and guides from
 * focused, selection and adjusting, rebuilds a number only when it changed, and moves the marker.
 * Only a hue change marks the ring for redraw.
 */
#include "app/menu/widget_colorbalance.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/checked_alloc.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

// With 10 + 120 + 10 = 140, the ring area sits centred in the widget.
constexpr int kSize = 140, kRing = 120, kRingAt = 10;
constexpr uint32_t kGreen = 0xff20a200;

struct colorbalance_widget {
    font_t *font = nullptr;
    std::vector<uint32_t> ring_table;
    element_t *ring = nullptr;
    element_t *hue_box = nullptr, *strength_box = nullptr;
    element_t *guides[4] = {nullptr, nullptr, nullptr, nullptr}; // hue idle, hue adjusting, strength idle, adjusting
    element_t *marker = nullptr;
    element_t *hue_text = nullptr, *strength_text = nullptr;
    int hue = 0, strength = 0;
    // drawn_hue and drawn_strength hold the values last turned into text. numbers_stale forces
    // both numbers to be rebuilt on the next layout regardless.
    int drawn_hue = 0, drawn_strength = 0, numbers_stale = 1;
    // selection is one of the COLORBALANCE_SELECT values, range-checked by
    // colorbalance_widget_select.
    int selection = COLORBALANCE_SELECT_NONE, focused = 0, adjusting = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<colorbalance_widget>};

colorbalance_widget *of(widget_t *widget) { return widget_kind_of<colorbalance_widget>(widget, &handlers); }

// The ring table entry of column c, row r of the ring area: the angle
// (0..359) in the high 16 bits, the distance from the centre x 100 in the
// low 16.
uint32_t ring_entry(int c, int r)
{
    // The centre is (60, 60) of the ring area. atan2 plus pi spans 0..2pi, which is scaled so a
    // full turn maps to 359. For c=0, r=60: atan2(0, 60) = 0, plus pi gives angle 179.
    const double x = 60 - c, y = 60 - r;
    const double a = std::atan2(y, x) + M_PI;
    const auto angle = static_cast<uint32_t>(a / (2 * M_PI) * 359);
    // The largest distance is at a corner: sqrt(7200) * 100 ≈ 8485, which fits the 16 low bits.
    const auto distance = static_cast<uint32_t>(std::sqrt(x * x + y * y) * 100);
    return angle << 16 | (distance & 0xffff);
}

// The ring's pixel (straight ARGB) at a table entry's angle and distance,
// or 0 (left as it is) outside the ring: radius 50 to 60 with soft 1-pixel
// edges, coloured by the hue sector of (hue + angle).
uint32_t ring_pixel(int hue, int angle, int distance)
{
    int alpha;
    // Only distances in (49.50, 60.50] are drawn.
    if (distance <= 4950 || distance > 6050)
        return 0;
    // The inner edge ramps alpha from 0 at 4950 (1262250 / 255) to 255 at 5050. The outer edge
    // ramps from 255 at 5950 down to 0 at 6050.
    if (distance < 5050)
        alpha = (distance * 255 - 1262250) / 100;
    else if (distance <= 5950)
        alpha = 255;
    else
        alpha = (1542750 - distance * 255) / 100;
    // hue and angle are each 0..359, so their sum is below 720 and n stays in 0..359.
    const int n = (hue + angle) % 360;
    // v is a triangle within each 120-degree span: 0 at n%120 = 0, 254 at 60. For n = 30: (60 -
    // 30) * 254 / 60 = 127.
    const int v = (60 - std::abs(n % 120 - 60)) * 254 / 60;
    int r = 0, g = 0, b = 0;
    switch (n / 60) {
    case 0: r = 0, g = v, b = 254; break;
    case 1: r = 0, g = 254, b = v; break;
    case 2: r = v, g = 254, b = 0; break;
    case 3: r = 254, g = v, b = 0; break;
    case 4: r = 254, g = 0, b = v; break;
    default: r = v, g = 0, b = 254; break;
    }
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

void draw_ring(element_t *element, uint32_t *pixels)
{
    const colorbalance_widget *c = of(element_widget(element));
    if (!c)
        return;
    for (int i = 0; i < kRing * kRing; ++i) {
        // The pixel buffer is indexed row-major at width kRing, matching the 120x120 rectangle the
        // ring ops are attached to in create.
        const uint32_t entry = c->ring_table[static_cast<size_t>(i)];
        // A zero pixel is outside the ring and leaves the buffer untouched.
        if (uint32_t p = ring_pixel(c->hue, static_cast<int>(entry >> 16), static_cast<int>(entry & 0xffff)))
            pixels[i] = p;
    }
}

element_ops ring_ops = {draw_ring};

// The number centred in its box, at full strength only when focused.
void number(widget_t *widget, element_t **e, font_t *font, int box_x, int value)
{
    const std::string text = std::to_string(value);
    // Centres the text in a 27x21 box starting at box_x, the same size as hue_box and
    // strength_box.
    const int x = box_x + (27 - widget_parts_text_width(font, text)) / 2;
    widget_parts_text(widget, e, x, 1 + (21 - widget_parts_font_height(font)) / 2, 0, font, 0xffffffff, text);
}

void layout(widget_t *widget, colorbalance_widget *c)
{
    const bool hue_sel = c->focused && c->selection == COLORBALANCE_SELECT_HUE;
    const bool strength_sel = c->focused && c->selection == COLORBALANCE_SELECT_STRENGTH;
    widget_parts_show(c->hue_box, hue_sel);
    widget_parts_show(c->strength_box, strength_sel);
    if (c->numbers_stale || c->hue != c->drawn_hue)
        number(widget, &c->hue_text, c->font, 1, c->hue);
    if (c->numbers_stale || c->strength != c->drawn_strength)
        number(widget, &c->strength_text, c->font, 112, c->strength);
    c->drawn_hue = c->hue;
    c->drawn_strength = c->strength;
    c->numbers_stale = 0;
    widget_parts_alpha(c->hue_text, c->focused ? 255 : 127);
    widget_parts_alpha(c->strength_text, c->focused ? 255 : 127);
    widget_parts_show(c->guides[0], hue_sel && !c->adjusting);
    widget_parts_show(c->guides[1], hue_sel && c->adjusting);
    widget_parts_show(c->guides[2], strength_sel && !c->adjusting);
    widget_parts_show(c->guides[3], strength_sel && c->adjusting);
    if (c->marker) {
        int w = 0, h = 0;
        element_get_location(c->marker, nullptr, nullptr, &w, &h);
        // The marker moves from centre by strength * 60 / 100 pixels, so -100..100 reaches
        // -60..60. For example, strength 50 puts it 30 pixels right of centre.
        element_move(c->marker, c->strength * 60 / 100 + (kSize - w) / 2, (kSize - h) / 2);
    }
}

void set_focus(widget_t *widget, int focus)
{
    // A real focus change rebuilds both numbers on top of the alpha change layout makes.
    if (colorbalance_widget *c = of(widget); c && c->focused != focus) {
        c->focused = focus;
        c->numbers_stale = 1;
        layout(widget, c);
    }
}

element_t *centred(widget_t *widget, image_t *image)
{
    int w = 0, h = 0;
    image_info(image, &w, &h);
    return widget_parts_image(widget, (kSize - w) / 2, (kSize - h) / 2, image);
}

} // namespace

widget_t *colorbalance_widget_create(font_t *font, image_t *background, image_t *hue_idle, image_t *hue_adjusting,
                                     image_t *strength_idle, image_t *strength_adjusting, image_t *strength_marker)
{
    colorbalance_widget *c = nullptr;
    widget_t *widget = widget_frame_create(kSize, kSize, &handlers, &c);
    if (!widget)
        return nullptr;
    // If the table cannot be allocated, the half-built widget is deleted and nullptr returned.
    if (!checked_resize(c->ring_table, static_cast<size_t>(kRing) * kRing)) {
        widget_delete(widget);
        return nullptr;
    }
    for (int r = 0; r < kRing; ++r)
        for (int col = 0; col < kRing; ++col)
            c->ring_table[static_cast<size_t>(r) * kRing + col] = ring_entry(col, r);
    c->font = font;
    widget_parts_image(widget, 0, 0, background);
    // A one-pixel white frame around the whole 140x140 widget.
    for (const widget_rect_spec &r : {widget_rect_spec{0, 0, 1, kSize, 0xffffffff},
                                      {kSize - 1, 0, 1, kSize, 0xffffffff},
                                      {1, 0, kSize - 2, 1, 0xffffffff},
                                      {1, kSize - 1, kSize - 2, 1, 0xffffffff}})
        widget_add_rectangle(widget, r.x, r.y, r.w, r.h, r.color);
    // Colour 0 rectangle whose pixels come from ring_ops, so only ring pixels are written.
    c->ring = widget_add_rectangle(widget, kRingAt, kRingAt, kRing, kRing, 0);
    element_set_ops(c->ring, &ring_ops);
    c->hue_box = widget_add_rectangle(widget, 1, 1, 27, 21, kGreen);
    c->strength_box = widget_add_rectangle(widget, 112, 1, 27, 21, kGreen);
    int i = 0;
    for (image_t *image : {hue_idle, hue_adjusting, strength_idle, strength_adjusting})
        c->guides[i++] = centred(widget, image);
    // The two idle guides are drawn at alpha 150.
    widget_parts_alpha(c->guides[0], 150);
    widget_parts_alpha(c->guides[2], 150);
    // Placed at the origin here; layout sets the real position from strength.
    c->marker = widget_parts_image(widget, 0, 0, strength_marker);
    layout(widget, c);
    return widget;
}

void colorbalance_widget_set_hue(widget_t *widget, int hue)
{
    colorbalance_widget *c = of(widget);
    if (!c)
        return;
    if (hue < 0 || hue > 359) {
        // An out-of-range hue is logged and ignored.
        LOGMSG(LOG_err, "colorbal-widget: invalid hue adjustment\n");
        return;
    }
    if (hue == c->hue)
        return;
    c->hue = hue;
    // The ring's pixels depend on hue and layout does not touch the ring, so it is marked here.
    element_set_needs_redraw(c->ring);
    layout(widget, c);
}

void colorbalance_widget_set_strength(widget_t *widget, int strength)
{
    colorbalance_widget *c = of(widget);
    if (!c)
        return;
    if (strength < -100 || strength > 100) {
        // Strength must be -100..100; anything else is logged and ignored.
        LOGMSG(LOG_err, "colorbal-widget: invalid strength adjustment\n");
        return;
    }
    if (strength == c->strength)
        return;
    c->strength = strength;
    layout(widget, c);
}

void colorbalance_widget_select(widget_t *widget, int selection)
{
    // An out-of-range selection is ignored without a log.
    if (selection < COLORBALANCE_SELECT_NONE || selection > COLORBALANCE_SELECT_STRENGTH)
        return;
    widget_kind_set(widget, &handlers, &colorbalance_widget::selection, selection, layout);
}

int colorbalance_widget_get_selected(widget_t *widget)
{
    colorbalance_widget *c = of(widget);
    // Without a colour-balance widget, reports no selection.
    return c ? c->selection : COLORBALANCE_SELECT_NONE;
}

void colorbalance_widget_set_adjusting(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    widget_kind_set(widget, &handlers, &colorbalance_widget::adjusting, on, layout);
}
