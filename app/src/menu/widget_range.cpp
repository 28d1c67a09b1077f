#include "app/menu/widget_range.h"

#include <string>

#include "app/menu/widget_row_frame.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

// The scale starts at x=106, and the pointer travels 130 pixels across it.
constexpr int kScaleX = 106, kScaleSpan = 130;

// What both rows keep: the value and its texts, the slider and the state.
struct range_common {
    font_t *font = nullptr;
    int min = 0, max = 0, value = 0, percent = 0;
    widget_rects rects;
    element_t *focus_image = nullptr, *scale = nullptr, *pointer = nullptr;
    row_frame_text value_text;
    int focused = 0, editing = 0;
};

// The labelled kind adds a skin, a label colour and a two-colour label text.
struct range_widget : range_common {
    row_frame_skin skin{};
    uint32_t text_color = 0;
    row_frame_text label;
};

struct range_row_widget : range_common {
};

// The product is computed in long long so that wide ranges cannot overflow int. Example: min 0,
// max 100, value 50 gives 106+50*130/100=171. An empty range (max == min) keeps the pointer at the
// left end.
int pointer_x(const range_common *r)
{
    if (r->max <= r->min)
        return kScaleX;
    return kScaleX + static_cast<int>(static_cast<long long>(r->value - r->min) * kScaleSpan / (r->max - r->min));
}

// A nonzero percent flag appends "%", so a value of 40 reads "40%".
std::string value_string(const range_common *r) { return std::to_string(r->value) + (r->percent ? "%" : ""); }

bool valid_range(int min, int max)
{
    if (min <= max)
        return true;
    LOGMSG(LOG_err, "range-widget: minimum %d above maximum %d\n", min, max);
    return false;
}

// The pointer starts at y=0. show_slider moves it to its real position on each layout.
void common_init(widget_t *widget, range_common *r, font_t *font, image_t *focus_image, image_t *scale_image,
                 image_t *pointer_image, int min, int max, int percent, int scale_y)
{
    r->font = font;
    r->min = r->value = min;
    r->max = max;
    r->percent = percent;
    r->focus_image = widget_parts_image(widget, 0, 0, focus_image);
    r->scale = widget_parts_image(widget, kScaleX, scale_y, scale_image);
    r->pointer = widget_parts_image(widget, kScaleX, 0, pointer_image);
}

// The pointer moves even while hidden, so it is already in place when editing shows it.
void show_slider(range_common *r, int pointer_y)
{
    if (r->pointer)
        element_move(r->pointer, pointer_x(r), pointer_y);
    widget_parts_show(r->scale, r->editing);
    widget_parts_show(r->pointer, r->editing);
}

// ---- labelled range ----

void range_set_focus(widget_t *widget, int focus);
widget_handlers_t range_handlers = {range_set_focus, nullptr, widget_kind_free<range_widget>};

range_widget *range_of(widget_t *widget) { return widget_kind_of<range_widget>(widget, &range_handlers); }

void range_layout(widget_t *widget, range_widget *r)
{
    row_frame_show(widget, &r->rects, r->skin, r->focused, r->editing, r->label, r->value_text, r->focus_image);
    // The labelled pointer sits at y=36 on the value half, with the scale at y=57.
    show_slider(r, 36);
}

void range_texts(widget_t *widget, range_widget *r)
{
    // The value text uses the label colour as its unfocused colour. row_frame_text also keeps a
    // white copy.
    r->value_text.set(widget, 40, row_frame_value_y(r->font), 0, r->font, r->text_color, value_string(r));
}

void range_set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &range_handlers, &range_widget::focused, focus, range_layout);
}

// ---- one-line range ----

void row_set_focus(widget_t *widget, int focus);
widget_handlers_t row_handlers = {row_set_focus, nullptr, widget_kind_free<range_row_widget>};

range_row_widget *row_of(widget_t *widget) { return widget_kind_of<range_row_widget>(widget, &row_handlers); }

void row_layout(widget_t *widget, range_row_widget *r)
{
    const bool lit = r->focused || r->editing;
    // Focused and editing both light the box. The focus image shows only when the row is focused
    // and not editing.
    r->rects.set(widget, widget_parts_box(25, 0, 232, 36, 3, lit ? kRowGreen : 0xff000000, lit ? kRowWhite : kRowGrey));
    widget_parts_show(r->focus_image, r->focused && !r->editing);
    show_slider(r, 1);
}

void row_texts(widget_t *widget, range_row_widget *r)
{
    // Only the first text slot is filled, always in white. This layout never toggles the value
    // text.
    widget_parts_text(widget, &r->value_text.text[0], 45, widget_parts_center_y(r->font, 0, 36), 0, r->font, kRowWhite,
                      value_string(r));
}

void row_set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &row_handlers, &range_row_widget::focused, focus, row_layout);
}

} // namespace

widget_t *range_widget_create(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                              image_t *pointer_image, int min, int max, int percent, uint32_t label_color,
                              const char *label)
{
    if (!valid_range(min, max))
        return nullptr;
    range_widget *r = nullptr;
    widget_t *widget = widget_frame_create(kRowFrameW, kRowFrameH, &range_handlers, &r);
    if (!widget)
        return nullptr;
    common_init(widget, r, font, focus_image, scale_image, pointer_image, min, max, percent, 57);
    r->skin = row_frame_skin_of(style);
    r->text_color = label_color;
    r->label.set(widget, 40, row_frame_label_y(font), 0, font, label_color, label ? label : "");
    range_texts(widget, r);
    range_layout(widget, r);
    return widget;
}

void range_widget_set_value(widget_t *widget, int value)
{
    range_widget *r = range_of(widget);
    if (!r || value < r->min || value > r->max || value == r->value)
        return;
    r->value = value;
    range_texts(widget, r);
    range_layout(widget, r);
}

void range_widget_set_editing(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    widget_kind_set(widget, &range_handlers, &range_widget::editing, on, range_layout);
}

// The first (style) parameter is ignored. The row is 36 pixels high, with its scale at y=22 and
// its pointer at y=1.
widget_t *range_row_widget_create(int, font_t *font, image_t *focus_image, image_t *scale_image, image_t *pointer_image,
                                  int min, int max, int percent)
{
    if (!valid_range(min, max))
        return nullptr;
    range_row_widget *r = nullptr;
    widget_t *widget = widget_frame_create(kRowFrameW, 36, &row_handlers, &r);
    if (!widget)
        return nullptr;
    common_init(widget, r, font, focus_image, scale_image, pointer_image, min, max, percent, 22);
    row_texts(widget, r);
    row_layout(widget, r);
    return widget;
}

void range_row_widget_set_value(widget_t *widget, int value)
{
    range_row_widget *r = row_of(widget);
    if (!r || value < r->min || value > r->max || value == r->value)
        return;
    r->value = value;
    row_texts(widget, r);
    row_layout(widget, r);
}

void range_row_widget_set_editing(widget_t *widget, int on)
{
    on = on ? 1 : 0;
    widget_kind_set(widget, &row_handlers, &range_row_widget::editing, on, row_layout);
}
