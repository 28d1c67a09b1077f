/*
 * Draws a two-line row with a fixed label on top and a changeable value line below, using the
 * shared row-frame helpers. set_value formats and stores the value text, and rebuilds the text
 * elements only when the text changes. layout draws the frame for the current look and adds an
 * edit image that shows only while editing.
 */
#include "app/menu/widget_selectsingle.h"

#include <string>

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct selectsingle_widget {
    font_t *font = nullptr;
    row_frame_skin skin{};
    widget_rects rects;
    element_t *focus_image = nullptr, *edit_image = nullptr;
    row_frame_text label, value;
    // The last formatted value, kept so that an unchanged value can be skipped.
    std::string value_text;
    int focused = 0, editing = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<selectsingle_widget>};

selectsingle_widget *of(widget_t *widget) { return widget_kind_of<selectsingle_widget>(widget, &handlers); }

void layout(widget_t *widget, selectsingle_widget *s)
{
    const row_frame_look look =
        row_frame_show(widget, &s->rects, s->skin, s->focused, s->editing, s->label, s->value, s->focus_image);
    widget_parts_show(s->edit_image, look == ROW_FRAME_EDITING);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &selectsingle_widget::focused, focus, layout);
}

} // namespace

widget_t *selectsingle_widget_create(int style, font_t *font, image_t *focus_image, image_t *edit_image,
                                     const char *label)
{
    selectsingle_widget *s = nullptr;
    widget_t *widget = widget_frame_create(kRowFrameW, kRowFrameH, &handlers, &s);
    if (!widget)
        return nullptr;
    s->font = font;
    s->skin = row_frame_skin_of(style);
    s->focus_image = widget_parts_image(widget, 0, 0, focus_image);
    s->edit_image = widget_parts_image(widget, 0, 0, edit_image);
    s->label.set(widget, 40, row_frame_label_y(font), 0, font, s->skin.label, label ? label : "");
    layout(widget, s);
    return widget;
}

void selectsingle_widget_set_value(widget_t *widget, const char *format, ...)
{
    selectsingle_widget *s = of(widget);
    if (!s)
        return;
    va_list ap;
    va_start(ap, format);
    std::string text = widget_parts_vformat(1023, format, ap);
    va_end(ap);
    // An unchanged text is skipped when its element already exists or the text is empty. A
    // non-empty text whose element was never created is built again. The first empty value creates
    // nothing.
    if (text == s->value_text && (s->value.text[0] || text.empty()))
        return;
    s->value_text = text;
    // The value uses the skin's label colour, so both lines share one unfocused colour.
    s->value.set(widget, 40, row_frame_value_y(s->font), 0, s->font, s->skin.label, text);
    layout(widget, s);
}

void selectsingle_widget_set_editing(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    widget_kind_set(widget, &handlers, &selectsingle_widget::editing, on, layout);
}
