/*
 * Shared drawing for the kGaugeW x kGaugeH gauge widgets: a black panel with a white one-pixel
 * frame, a green box at the top when focused, an outline around the bar whose colour shows
 * adjusting, and the value centred in that top box.
 */
#include "app/menu/widget_gauge.h"

#include <string>

void gauge_rects(widget_t *widget, widget_rects *rects, rect_t outline, int focused, int adjusting)
{
    const uint32_t white = 0xffffffff;
    std::vector<widget_rect_spec> specs = {
        {0, 0, kGaugeW, kGaugeH, 0xff000000},    {0, 0, 1, kGaugeH, white},
        {kGaugeW - 1, 0, 1, kGaugeH, white},     {1, 0, kGaugeW - 2, 1, white},
        {1, kGaugeH - 1, kGaugeW - 2, 1, white},
    };
    if (focused)
        specs.push_back({1, 1, 38, 21, 0xff20a200});
    // The outline is pushed last: white while adjusting, grey otherwise.
    specs.push_back({outline.orig.x, outline.orig.y, outline.size.w, outline.size.h, adjusting ? white : 0xff666666});
    rects->set(widget, specs);
}

void gauge_number(widget_t *widget, element_t **element, font_t *font, int value, int focused)
{
    const std::string text = std::to_string(value);
    const int x = (kGaugeW - widget_parts_text_width(font, text)) / 2;
    widget_parts_text(widget, element, x, 1 + (21 - widget_parts_font_height(font)) / 2, 0, font, 0xffffffff, text);
    // The number is dimmed to alpha 127 when not focused.
    widget_parts_alpha(*element, focused ? 255 : 127);
}
