/*
 * Shared drawing helpers for the two-line row frames used by the range and single-select widgets.
 * A style maps to a three-colour skin, and the focus and editing flags map to one of three looks.
 * The look then fixes which half of the frame is lit, which of the paired white or coloured texts
 * shows, and whether the focus image is visible.
 */
#include "app/menu/widget_row_frame.h"

row_frame_skin row_frame_skin_of(int style)
{
    // Style 1 gets one palette and every other style gets the other.
    if (style == 1)
        return {0xff000000, 0xffffffff, 0x80ffffff};
    return {0xffffffff, 0xff000000, 0x80000000};
}

row_frame_look row_frame_look_of(int focused, int editing)
{
    // Editing takes precedence over focus.
    if (editing)
        return ROW_FRAME_EDITING;
    return focused ? ROW_FRAME_FOCUSED : ROW_FRAME_NORMAL;
}

std::vector<widget_rect_spec> row_frame_rects(const row_frame_skin &skin, row_frame_look look, int location)
{
    // When location is nonzero, an editing look is drawn as normal.
    if (location && look == ROW_FRAME_EDITING)
        look = ROW_FRAME_NORMAL;
    const bool focused = look == ROW_FRAME_FOCUSED, editing = look == ROW_FRAME_EDITING;
    const uint32_t label_bg = focused ? kRowGreen : skin.bg1;
    const uint32_t value_bg = editing ? kRowGreen : skin.bg2;
    const uint32_t label_border = focused ? kRowWhite : kRowGrey;
    const uint32_t value_border = editing ? kRowWhite : kRowGrey;
    const uint32_t separator = look == ROW_FRAME_NORMAL ? kRowGrey : kRowWhite;
    // The label half spans y 0–33 and the value half y 36–69, each with a 226x30 fill inside a
    // 3-pixel border. A 3-pixel separator at y=33 sits between them. The label half lights up only
    // when focused, and the value half only when editing.
    return {
        {28, 3, 226, 30, label_bg},     {28, 36, 226, 30, value_bg},    {25, 0, 3, 33, label_border},
        {254, 0, 3, 33, label_border},  {28, 0, 226, 3, label_border},  {25, 36, 3, 33, value_border},
        {254, 36, 3, 33, value_border}, {28, 66, 226, 3, value_border}, {25, 33, 232, 3, separator},
    };
}

row_frame_look row_frame_show(widget_t *widget, widget_rects *rects, const row_frame_skin &skin, int focused,
                              int editing, const row_frame_text &label, const row_frame_text &value,
                              element_t *focus_image)
{
    const row_frame_look look = row_frame_look_of(focused, editing);
    rects->set(widget, row_frame_rects(skin, look, 0));
    label.show(look == ROW_FRAME_FOCUSED);
    value.show(look == ROW_FRAME_EDITING);
    widget_parts_show(focus_image, look == ROW_FRAME_FOCUSED);
    return look;
}

// The label is centred in the top 34 pixels and the value in the next 34.
int row_frame_label_y(font_t *font) { return widget_parts_center_y(font, 0, 34); }

int row_frame_value_y(font_t *font) { return widget_parts_center_y(font, 34, 34); }

// Two copies of the same string are made: slot 0 in the given colour and slot 1 in white. show
// picks between them.
void row_frame_text::set(widget_t *widget, int x, int y, int limit, font_t *font, uint32_t color, const std::string &s)
{
    widget_parts_text(widget, &text[0], x, y, limit, font, color, s);
    widget_parts_text(widget, &text[1], x, y, limit, font, kRowWhite, s);
}

void row_frame_text::show(int white) const
{
    widget_parts_show(text[0], !white);
    widget_parts_show(text[1], white);
}
