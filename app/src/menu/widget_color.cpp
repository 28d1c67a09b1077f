/*
 * A menu row widget that shows a label and a value text and, while editing, a row of colour
 * swatches with a marker over the chosen one. Creation copies the colours and builds the parts.
 * Each setter changes one field and calls layout, which rebuilds the rectangles and the show and
 * hide states from focused, editing and index. Focus arrives through set_focus in the handlers
 * table.
 */
#include "app/menu/widget_color.h"

#include <string>
#include <vector>

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct color_widget {
    font_t *font = nullptr;
    row_frame_skin skin{};
    std::vector<uint32_t> colors;
    widget_rects rects;
    element_t *focus_image = nullptr, *marker = nullptr;
    row_frame_text label;
    element_t *value = nullptr;
    std::string value_text;
    // index is the chosen swatch, kept within 0..colors.size()-1 by color_widget_set_index;
    // focused and editing are 0/1 flags that layout reads.
    int index = 0, focused = 0, editing = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<color_widget>};

color_widget *of(widget_t *widget) { return widget_kind_of<color_widget>(widget, &handlers); }

void layout(widget_t *widget, color_widget *c)
{
    const row_frame_look look = row_frame_look_of(c->focused, c->editing);
    std::vector<widget_rect_spec> rects = row_frame_rects(c->skin, look, 0);
    // The swatches are rectangles too, below the marker and the texts.
    for (size_t i = 0; c->editing && i < c->colors.size(); ++i) {
        // Swatches sit 25 pixels apart, so swatch 2 starts at x = 86. The marker at 38 + 25 *
        // index starts 2 pixels right of its swatch's left edge.
        const int x = 36 + 25 * static_cast<int>(i);
        rects.push_back({x, 45, 16, 16, 0xffffffff});
        // The colour square is inset by one pixel on each side within the white 16x16 square
        // pushed just before it.
        rects.push_back({x + 1, 46, 14, 14, c->colors[i]});
    }
    c->rects.set(widget, rects);
    c->label.show(look == ROW_FRAME_FOCUSED);
    // The value text and the swatch row take turns: the text is hidden while editing.
    widget_parts_show(c->value, !c->editing);
    widget_parts_show(c->focus_image, look == ROW_FRAME_FOCUSED);
    if (c->marker)
        element_move(c->marker, 38 + 25 * c->index, 35);
    widget_parts_show(c->marker, c->editing);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &color_widget::focused, focus, layout);
}

} // namespace

widget_t *color_widget_create(int style, font_t *font, image_t *focus_image, image_t *marker_image,
                              const uint32_t *colors, int count, uint32_t label_color, const char *label)
{
    // Too few or too many colours, or no array, returns nullptr before any widget is made.
    if (count < 1 || count > kColorWidgetMaxColors || !colors)
        return nullptr;
    color_widget *c = nullptr;
    widget_t *widget = widget_frame_create(kRowFrameW, kRowFrameH, &handlers, &c);
    if (!widget)
        return nullptr;
    c->font = font;
    c->skin = row_frame_skin_of(style);
    // The colours are copied, so the caller's array need not outlive the widget.
    c->colors.assign(colors, colors + count);
    c->focus_image = widget_parts_image(widget, 0, 0, focus_image);
    c->marker = widget_parts_image(widget, 38, 35, marker_image);
    c->label.set(widget, 40, row_frame_label_y(font), 0, font, label_color, label ? label : "");
    layout(widget, c);
    return widget;
}

void color_widget_set_value_text(widget_t *widget, const char *text)
{
    color_widget *c = of(widget);
    const std::string value = text ? text : "";
    // Unchanged text is skipped, except when a non-empty text has no element yet. A first call
    // with "" matches the empty value_text and makes no element.
    if (!c || (value == c->value_text && (c->value || value.empty())))
        return;
    c->value_text = value;
    widget_parts_text(widget, &c->value, 40, row_frame_value_y(c->font), 0, c->font, c->skin.label, value);
    layout(widget, c);
}

void color_widget_set_index(widget_t *widget, int index)
{
    color_widget *c = of(widget);
    // An out-of-range or unchanged index is ignored without a log.
    if (!c || index < 0 || index >= static_cast<int>(c->colors.size()) || index == c->index)
        return;
    c->index = index;
    layout(widget, c);
}

void color_widget_set_editing(widget_t *widget, int on)
{
    // Any nonzero value is stored as 1, so 2 and 1 count as the same state.
    on = on ? 1 : 0;
    widget_kind_set(widget, &handlers, &color_widget::editing, on, layout);
}
