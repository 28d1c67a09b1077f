/*
 * A two-state button widget: state 0 is the normal look, and state 1 is used while the widget
 * handlers report focus. Each state may have its own image, label, background colour, border width
 * and border colour. Every setter takes a state index and ignores any index other than 0 or 1. On
 * a change, the setters call button_update, which lays out the frame for the current state and
 * shows the matching image and text.
 */
#include "app/ui/widgets/widget_button.h"

#include <cstdarg>
#include <string>

#include "brenmar/gui/widget_frame.h"

namespace
{

struct button_widget : widget_frame_two_state_look {
    // 0 without focus, 1 with focus.
    int state = 0;
    widget_frame_image image[2];
    widget_frame_text text[2];
    widget_frame frame;
};

void button_set_focus(widget_t *widget, int focus);

widget_handlers_t button_handlers = {button_set_focus, nullptr, widget_kind_free<button_widget>};

button_widget *button_of(widget_t *widget, int state)
{
    // The state is validated here, so callers can safely index image and text by it.
    return state == 0 || state == 1 ? widget_kind_of<button_widget>(widget, &button_handlers) : nullptr;
}

// The state-1 element shows only in state 1; the state-0 element in state
// 0, and in state 1 when there is no state-1 element.
void show_pair(element_t *state0, element_t *state1, int state)
{
    if (state1)
        element_enable(state1, state == 1);
    if (state0)
        element_enable(state0, state == 0 || !state1);
}

void button_update(widget_t *widget, button_widget *b)
{
    b->layout_frame(widget, &b->frame, b->state);
    show_pair(b->image[0].element, b->image[1].element, b->state);
    show_pair(b->text[0].element, b->text[1].element, b->state);
    // Both states' elements are passed in this order, whether enabled or not.
    element_t *const content[] = {b->image[1].element, b->image[0].element, b->text[1].element, b->text[0].element};
    widget_frame_stack(widget, content);
}

void button_set_focus(widget_t *widget, int focus)
{
    // Any nonzero focus maps to state 1.
    widget_kind_set(widget, &button_handlers, &button_widget::state, focus ? 1 : 0, button_update);
}

} // namespace

widget_t *button_widget_create(int w, int h) { return widget_frame_create(w, h, &button_handlers, button_update); }

void button_widget_set_label(widget_t *widget, int state, font_t *font, widget_h_align h_align, widget_insets insets,
                             uint32_t color, const char *format, ...)
{
    button_widget *b = button_of(widget, state);
    if (!b)
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_frame_vformat(511, format, ap);
    va_end(ap);
    // Sets the text for the given state only; the current state's visibility is reapplied below.
    widget_frame_set_text(widget, &b->text[state], font, h_align, insets, color, text.c_str(), 0);
    button_update(widget, b);
}

void button_widget_set_image(widget_t *widget, int state, image_t *image)
{
    if (button_widget *b = button_of(widget, state)) {
        widget_frame_set_image(widget, &b->image[state], image);
        button_update(widget, b);
    }
}

void button_widget_set_bg_color(widget_t *widget, int state, uint32_t color)
{
    // Only a colour other than the stored one is taken and marked set.
    button_widget *b = button_of(widget, state);
    if (b && b->bg_color.value[state] != color && b->bg_color.assign(state, color))
        button_update(widget, b);
}

void button_widget_set_border_width(widget_t *widget, int state, int width)
{
    button_widget *b = button_of(widget, state);
    // Negative widths are ignored. The result of assign decides whether the button is laid out
    // again.
    if (b && width >= 0 && b->border_width.assign(state, width))
        button_update(widget, b);
}

void button_widget_set_border_color(widget_t *widget, int state, uint32_t color)
{
    // Unlike the background colour, no comparison with the stored value is made here; the result
    // of assign decides.
    if (button_widget *b = button_of(widget, state); b && b->border_color.assign(state, color))
        button_update(widget, b);
}
