// The parts every general widget kind lays out the same way: the frame
// (four border rectangles around an inner background, or the widget's own
// background when there is no border), a centred image and a one-line
// text placed by alignment and insets.
#pragma once

#include <new>

#include "brenmar/gui/widgets.h"

typedef struct widget_frame {
    element_t *border_l, *border_r, *border_t, *border_b, *bg;
} widget_frame;

// Replaces the frame's rectangles for border width b at the widget's
// current size. The content elements are brought to the top by the caller.
void widget_frame_layout(widget_t *widget, widget_frame *frame, int b, uint32_t bg_color, uint32_t border_color);
// Removes `*element` from the widget when set and clears it.
void widget_frame_remove(widget_t *widget, element_t **element);
// Brings `element` to the top of its widget when it is set.
void widget_frame_raise(element_t *element);
// The image centred in the widget, replacing `*element`.
void widget_frame_set_image(widget_t *widget, element_t **element, image_t *image);
// One line of text in the inset area: horizontally by `h_align`, vertically
// centred, cut with "..." at its end (or at its start with `reverse`) to
// the inset width. Replaces `*element`; an empty text only removes it.
void widget_frame_set_text(widget_t *widget, element_t **element, font_t *font, widget_h_align h_align,
                           widget_insets insets, uint32_t color, const char *text, int reverse);

// A new widget of a kind at (0, 0) with its private record, made with
// `new` and stored in *record; nullptr, with nothing left allocated, when
// either cannot be made. The kind's free handler deletes the record.
template <typename Kind> widget_t *widget_frame_create(int w, int h, widget_handlers_t *handlers, Kind **record)
{
    auto *kind = new (std::nothrow) Kind;
    if (!kind)
        return nullptr;
    widget_t *widget = widget_create(0, 0, w, h);
    if (!widget) {
        delete kind;
        return nullptr;
    }
    widget_set_handlers(widget, handlers);
    widget_set_private(widget, kind);
    *record = kind;
    return widget;
}
