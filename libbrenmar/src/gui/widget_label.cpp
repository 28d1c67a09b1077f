/*
 * Implements a label widget: a frame-styled widget holding one image and one line of formatted
 * text, kept in a private label_widget record found through label_handlers. Each change to the
 * text or style ends in update, which lays out the frame and passes the image and text elements,
 * image first, to widget_frame_stack.
 */
#include "brenmar/gui/widget_label.h"

#include <cstdarg>
#include <string>

#include "brenmar/gui/widget_frame.h"

namespace
{

// Per-widget state on top of the frame style. limit_reverse is passed to widget_frame_set_text on
// each label change, so a new value affects only labels set after it.
struct label_widget : widget_frame_style {
    widget_frame_image image;
    widget_frame_text label;
    int limit_reverse = 0;
};

// Only the free handler is given. This table's address is what label_of hands to widget_kind_of to
// find this kind's record.
widget_handlers_t label_handlers = {nullptr, nullptr, widget_kind_free<label_widget>};

label_widget *label_of(widget_t *widget) { return widget_kind_of<label_widget>(widget, &label_handlers); }

void update(widget_t *widget, label_widget *l)
{
    l->layout_frame(widget);
    element_t *const content[] = {l->image.element, l->label.element};
    widget_frame_stack(widget, content);
}

using setters = widget_frame_setters<label_widget, &label_handlers, update>;

} // namespace

widget_t *label_widget_create(int w, int h) { return widget_frame_create(w, h, &label_handlers, update); }

void label_widget_set_label(widget_t *widget, font_t *font, widget_h_align h_align, widget_insets insets,
                            uint32_t color, const char *format, ...)
{
    label_widget *l = label_of(widget);
    if (!l)
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = widget_frame_vformat(511, format, ap);
    va_end(ap);
    widget_frame_set_text(widget, &l->label, font, h_align, insets, color, text.c_str(), l->limit_reverse);
    // update runs after the text changes so that the new text element takes its place in the
    // stack.
    update(widget, l);
}

void label_widget_set_image(widget_t *widget, image_t *image) { setters::image(widget, image); }
void label_widget_set_bg_color(widget_t *widget, uint32_t color) { setters::bg_color(widget, color); }
void label_widget_set_border_color(widget_t *widget, uint32_t color) { setters::border_color(widget, color); }
void label_widget_set_border_width(widget_t *widget, int width) { setters::border_width(widget, width); }

void label_widet_set_limit_reverse(widget_t *widget, int reverse)
{
    if (label_widget *l = label_of(widget))
        l->limit_reverse = reverse;
}

void label_widget_get_text_rect(widget_t *widget, rect_t *rect)
{
    if (!rect)
        return;
    *rect = rect_t{};
    // The rect stays all zero when the widget is not a label or no text element exists yet, for
    // example before any label was set.
    if (label_widget *l = label_of(widget); l && l->label.element)
        element_get_location(l->label.element, &rect->orig.x, &rect->orig.y, &rect->size.w, &rect->size.h);
}
