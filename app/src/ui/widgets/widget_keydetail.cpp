/*
 * Builds two fixed 226x32 widgets shown beside a key. One carries a single line of text aligned
 * away from the key; the other has a scale image with a pointer image that moves along it to show
 * a value within a range. Both draw the same translucent panel with borders, left open on the side
 * chosen at creation. Setters ignore unchanged or out-of-range input. Setting a range also resets
 * the value to the new minimum, and both range setters move the pointer through place_pointer.
 */
#include "app/ui/widgets/widget_keydetail.h"

#include <string>

#include "app/ui/widgets/widget_parts.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

constexpr int kW = 226, kH = 32;

// The translucent panel, open on the side of the key.
void add_panel(widget_t *widget, int side)
{
    const uint32_t border = 0x80333333;
    // With side 1 the fill starts at x 0 and the vertical border stands at the right edge; with
    // side 0 the border is at x 0 and the fill starts at x 3.
    widget_add_rectangle(widget, side ? 0 : 3, 3, 223, 26, 0x80000000);
    widget_add_rectangle(widget, side ? 223 : 0, 3, 3, 26, border);
    // The top and bottom borders are 3 px high and span the full width.
    widget_add_rectangle(widget, 0, 0, kW, 3, border);
    widget_add_rectangle(widget, 0, 29, kW, 3, border);
}

struct keydetail_text_widget {
    font_t *font = nullptr;
    int side = 0;
    element_t *text = nullptr;
    std::string value;
};

widget_handlers_t text_handlers = {nullptr, nullptr, widget_kind_free<keydetail_text_widget>};

struct keydetail_range_widget {
    font_t *font = nullptr; // kept for the menu; the bar draws no text
    element_t *scale = nullptr, *pointer = nullptr;
    // scale_x is the scale's left edge. The pointer travels scale_w - pointer_w pixels.
    int scale_x = 0, scale_w = 0, pointer_w = 0;
    int min = 0, max = 100, value = 0;
};

widget_handlers_t range_handlers = {nullptr, nullptr, widget_kind_free<keydetail_range_widget>};

keydetail_range_widget *range_of(widget_t *widget)
{
    return widget_kind_of<keydetail_range_widget>(widget, &range_handlers);
}

void place_pointer(keydetail_range_widget *r)
{
    if (!r->pointer)
        return;
    int x = r->scale_x;
    // For example, min 0, max 100, value 50, a 200 px scale and a 20 px pointer give scale_x + 50
    // * 180 / 100 = scale_x + 90. The product is computed in long long. When max equals min, the
    // pointer stays at the left edge.
    if (r->max > r->min)
        x += static_cast<int>(static_cast<long long>(r->value - r->min) * (r->scale_w - r->pointer_w) /
                              (r->max - r->min));
    element_move(r->pointer, x, 2);
}

} // namespace

widget_t *keydetail_text_widget_create(font_t *font, int side)
{
    keydetail_text_widget *t = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &text_handlers, &t);
    if (!widget)
        return nullptr;
    t->font = font;
    t->side = side ? 1 : 0;
    add_panel(widget, t->side);
    return widget;
}

void keydetail_text_widget_set_text(widget_t *widget, const char *format, ...)
{
    auto *t = widget_kind_of<keydetail_text_widget>(widget, &text_handlers);
    if (!t)
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_parts_vformat(1023, format, ap);
    va_end(ap);
    // Skips the redraw when the text is unchanged and is either already drawn or empty.
    if (text == t->value && (t->text || text.empty()))
        return;
    t->value = text;
    // Text is limited to 194 px.
    const int limit = kW - 32;
    // Side 1 aligns the text left at x 16. Side 0 aligns it right, ending 16 px from the right
    // edge.
    const int x = t->side ? 16 : kW - widget_parts_text_width(t->font, text, limit) - 16;
    widget_parts_text(widget, &t->text, x, widget_parts_center_y(t->font, 0, kH), limit, t->font, 0xffffffff, text);
}

widget_t *keydetail_range_widget_create(font_t *font, image_t *scale_image, image_t *pointer_image, int side)
{
    keydetail_range_widget *r = nullptr;
    widget_t *widget = widget_frame_create(kW, kH, &range_handlers, &r);
    if (!widget)
        return nullptr;
    r->font = font;
    add_panel(widget, side ? 1 : 0);
    image_info(scale_image, &r->scale_w, nullptr);
    image_info(pointer_image, &r->pointer_w, nullptr);
    // Centres the scale. For example, a 200 px scale starts at x 13.
    r->scale_x = (kW - r->scale_w) / 2;
    r->scale = widget_parts_image(widget, r->scale_x, 21, scale_image);
    r->pointer = widget_parts_image(widget, r->scale_x, 2, pointer_image);
    place_pointer(r);
    return widget;
}

void keydetail_range_widget_set_range(widget_t *widget, int min, int max)
{
    keydetail_range_widget *r = range_of(widget);
    if (!r)
        return;
    // min equal to max is allowed; the pointer then stays at the left edge.
    if (min > max) {
        LOGMSG(LOG_err, "keydetail-range: minimum %d above maximum %d\n", min, max);
        return;
    }
    // The value resets to the minimum even when the old value lies inside the new range.
    r->min = r->value = min;
    r->max = max;
    place_pointer(r);
}

void keydetail_range_widget_set_value(widget_t *widget, int value)
{
    keydetail_range_widget *r = range_of(widget);
    // Out-of-range values are ignored, not clamped.
    if (!r || value < r->min || value > r->max || value == r->value)
        return;
    r->value = value;
    place_pointer(r);
}

int keydetail_range_widget_get_value(widget_t *widget)
{
    keydetail_range_widget *r = range_of(widget);
    // Returns 0 for a widget of another kind.
    return r ? r->value : 0;
}
