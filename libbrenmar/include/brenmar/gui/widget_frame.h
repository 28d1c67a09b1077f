// What the widget kinds share: the frame (four border rectangles around an
// inner background, or the widget's own background when there is no
// border), a centred image, a one-line text placed by alignment and insets,
// the record of a kind and the one setter path. The parts remember what
// they were made from, so that a setter that changes nothing touches no
// element and marks nothing for redraw, and a change rebuilds only the part
// it concerns. Main thread only.
#pragma once

#include <cstdarg>
#include <new>
#include <span>
#include <string>

#include "brenmar/gui/widgets.h"

struct widget_frame {
    element_t *border_l = nullptr, *border_r = nullptr, *border_t = nullptr, *border_b = nullptr, *bg = nullptr;
    // What the rectangles were laid out for, while they exist.
    int w = 0, h = 0, b = 0;
    uint32_t bg_color = 0, border_color = 0;
};

// Lays the frame out for border width b at the widget's current size: with
// b 0 the widget's background takes `bg_color`, else the background and the
// four border rectangles are made anew, unless they show exactly this
// already. The content is brought to the top by the caller.
void widget_frame_layout(widget_t *widget, widget_frame *frame, int b, uint32_t bg_color, uint32_t border_color);
// Removes `*element` from the widget when set and clears it.
void widget_frame_remove(widget_t *widget, element_t **element);
// Brings `element` to the top of its widget when it is set.
void widget_frame_raise(element_t *element);
// Brings the elements of `content` that are set to the top of the widget in
// this order, unless they are there already.
void widget_frame_stack(widget_t *widget, std::span<element_t *const> content);

// The image centred in the widget, replacing `*element`.
void widget_frame_set_image(widget_t *widget, element_t **element, image_t *image);
// One line of text in the inset area: horizontally by `h_align`, vertically
// centred, cut with "..." at its end (or at its start with `reverse`) to
// the inset width. Replaces `*element`; an empty text only removes it.
void widget_frame_set_text(widget_t *widget, element_t **element, font_t *font, widget_h_align h_align,
                           widget_insets insets, uint32_t color, const char *text, int reverse);

// An image element with what it shows and the widget size it was centred
// in.
struct widget_frame_image {
    element_t *element = nullptr;
    SDL_Surface *surface = nullptr;
    int w = 0, h = 0;
};
// As above, leaving an image already shown at the widget's size alone.
void widget_frame_set_image(widget_t *widget, widget_frame_image *image, image_t *picture);

// A text element with what it was made from.
struct widget_frame_text {
    element_t *element = nullptr;
    std::string text;
    font_t *font = nullptr;
    widget_h_align h_align = WIDGET_H_ALIGN_LEFT;
    widget_insets insets{};
    uint32_t color = 0;
    int reverse = 0;
    int w = 0, h = 0;
};
// As above, leaving a text already shown this way at the widget's size
// alone.
void widget_frame_set_text(widget_t *widget, widget_frame_text *line, font_t *font, widget_h_align h_align,
                           widget_insets insets, uint32_t color, const char *text, int reverse);

// The private record of a widget of the kind whose handler table is
// `handlers`, or nullptr for a missing widget or one of another kind (so a
// setter given the wrong widget does nothing).
template <typename Kind> Kind *widget_kind_of(widget_t *widget, const widget_handlers_t *handlers)
{
    if (!widget || widget->handlers != handlers)
        return nullptr;
    return static_cast<Kind *>(widget->widget_data);
}

// The one setter path of the kinds: the record's `field` takes `value` and
// the widget is laid out again. Nothing happens for a missing widget, a
// widget of another kind, or a value that is already there. The record,
// or nullptr when nothing was done.
template <typename Kind, typename Owner, typename T, typename V>
Kind *widget_kind_set(widget_t *widget, const widget_handlers_t *handlers, T Owner::*field, V value,
                      void (*layout)(widget_t *, Kind *))
{
    Kind *kind = widget_kind_of<Kind>(widget, handlers);
    if (!kind || kind->*field == static_cast<T>(value))
        return nullptr;
    kind->*field = static_cast<T>(value);
    layout(widget, kind);
    return kind;
}

// A value a two-state kind (0 normal, 1 focused) keeps per state: what
// state 1 never set is state 0's.
template <typename T> struct two_state {
    T value[2]{};
    int set[2] = {0, 0};
    T in(int state) const { return state == 1 && set[1] ? value[1] : value[0]; }
    // false when the state already holds the value as set.
    bool assign(int state, T v)
    {
        if (set[state] && value[state] == v)
            return false;
        value[state] = v;
        set[state] = 1;
        return true;
    }
};

// The free handler of a kind whose record was made by widget_frame_create.
template <typename Kind> void widget_kind_free(widget_t *widget)
{
    delete static_cast<Kind *>(widget_get_private(widget));
}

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
// The same, laid out at once with the kind's `layout`.
template <typename Kind>
widget_t *widget_frame_create(int w, int h, widget_handlers_t *handlers, void (*layout)(widget_t *, Kind *))
{
    Kind *kind = nullptr;
    widget_t *widget = widget_frame_create(w, h, handlers, &kind);
    if (widget)
        layout(widget, kind);
    return widget;
}

// The look of a two-state kind (0 normal, 1 focused: the button), laid out
// for one state.
struct widget_frame_two_state_look {
    two_state<uint32_t> bg_color{{0xff000000, 0}};
    two_state<int> border_width;
    two_state<uint32_t> border_color;
    void layout_frame(widget_t *widget, widget_frame *frame, int state) const
    {
        widget_frame_layout(widget, frame, border_width.in(state), bg_color.in(state), border_color.in(state));
    }
};

// printf into a string of at most `max` bytes, cut between UTF-8 characters.
std::string widget_frame_vformat(size_t max, const char *format, va_list ap) __attribute__((format(printf, 2, 0)));

// The look of the kinds with one state (label, text, box): their records
// derive from it.
struct widget_frame_style {
    uint32_t bg_color = 0xff000000;
    int border_width = 0;
    uint32_t border_color = 0;
    widget_frame frame;
    void layout_frame(widget_t *widget) { widget_frame_layout(widget, &frame, border_width, bg_color, border_color); }
};

// The setters of such a kind, bound to its handler table and layout.
template <typename Kind, const widget_handlers_t *Handlers, void (*Layout)(widget_t *, Kind *)>
struct widget_frame_setters {
    static void bg_color(widget_t *widget, uint32_t color)
    {
        widget_kind_set(widget, Handlers, &widget_frame_style::bg_color, color, Layout);
    }
    static void border_color(widget_t *widget, uint32_t color)
    {
        widget_kind_set(widget, Handlers, &widget_frame_style::border_color, color, Layout);
    }
    // A negative width is ignored.
    static void border_width(widget_t *widget, int width)
    {
        if (width >= 0)
            widget_kind_set(widget, Handlers, &widget_frame_style::border_width, width, Layout);
    }
    // For a kind with a widget_frame_image `image`.
    static void image(widget_t *widget, image_t *picture)
    {
        if (Kind *kind = widget_kind_of<Kind>(widget, Handlers)) {
            widget_frame_set_image(widget, &kind->image, picture);
            Layout(widget, kind);
        }
    }
};
