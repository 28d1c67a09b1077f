/*
 * Draws a 232x36 selectable row with a text label and up to four state images. layout chooses one
 * image from the selected state and focus, and falls back to the plain variant when no focused
 * variant exists. The text switches to its white copy while focused.
 */
#include "app/menu/widget_select.h"

#include <string>

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct select_widget {
    int style = 0;
    widget_rects rects;
    // selected, selected and focused, unselected, unselected and focused
    element_t *images[4] = {nullptr, nullptr, nullptr, nullptr};
    row_frame_text text; // white when focused
    int focused = 0, state = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<select_widget>};

void layout(widget_t *widget, select_widget *s)
{
    const uint32_t bg = s->focused ? kRowGreen : s->style == 1 ? 0xffffffff : 0xff000000;
    s->rects.set(widget, widget_parts_box(0, 0, 232, 36, 3, bg, s->focused ? kRowWhite : kRowGrey));
    s->text.show(s->focused);
    // A focused variant that is missing falls back to the plain image.
    const int base = s->state ? 0 : 2;
    const bool focused_variant = s->focused && s->images[base + 1];
    for (int i = 0; i < 4; ++i)
        widget_parts_show(s->images[i], i == base + (focused_variant ? 1 : 0));
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &select_widget::focused, focus, layout);
}

} // namespace

widget_t *select_widget_create(int style, font_t *font, image_t *selected, image_t *selected_focused,
                               image_t *unselected, image_t *unselected_focused, const char *format, ...)
{
    select_widget *s = nullptr;
    widget_t *widget = widget_frame_create(232, 36, &handlers, &s);
    if (!widget)
        return nullptr;
    // The images are stored in argument order, matching the index layout commented on images.
    s->style = style;
    int i = 0;
    for (image_t *image : {selected, selected_focused, unselected, unselected_focused})
        s->images[i++] = widget_parts_image(widget, 0, 0, image);
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_parts_vformat(1023, format, ap);
    va_end(ap);
    const int y = widget_parts_center_y(font, 0, 36);
    // The text starts at x=10 with a limit of 196. Style 1 draws it black and other styles white,
    // and the focused copy is white either way.
    s->text.set(widget, 10, y, 196, font, style == 1 ? 0xff000000 : kRowWhite, text);
    layout(widget, s);
    return widget;
}

void select_widget_set_state(widget_t *widget, int state)
{
    // The state is normalised to 0 or 1, so any truthy value selects the same image pair.
    state = state ? 1 : 0;
    widget_kind_set(widget, &handlers, &select_widget::state, state, layout);
}
