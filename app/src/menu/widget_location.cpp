/*
 * A menu row widget with an image, a label shown only while focused, and a path text under it.
 * layout rebuilds only the frame and label visibility from focus. The path text is made by
 * location_widget_set_value alone and is left as it is by focus changes.
 */
#include "app/menu/widget_location.h"

#include <optional>
#include <string>

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct location_widget {
    font_t *font = nullptr;
    row_frame_skin skin{};
    uint32_t text_color = 0;
    widget_rects rects;
    element_t *image = nullptr;
    row_frame_text label;
    element_t *value = nullptr;
    // std::nullopt means no path was given, which differs from an empty path.
    std::optional<std::string> path;
    int focused = 0;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<location_widget>};

location_widget *of(widget_t *widget) { return widget_kind_of<location_widget>(widget, &handlers); }

void layout(widget_t *widget, location_widget *l)
{
    l->rects.set(widget, row_frame_rects(l->skin, row_frame_look_of(l->focused, 0), 1));
    l->label.show(l->focused);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &location_widget::focused, focus, layout);
}

} // namespace

widget_t *location_widget_create(int style, font_t *font, image_t *image, uint32_t label_color, const char *label)
{
    location_widget *l = nullptr;
    widget_t *widget = widget_frame_create(kRowFrameW, kRowFrameH, &handlers, &l);
    if (!widget)
        return nullptr;
    l->font = font;
    l->skin = row_frame_skin_of(style);
    l->text_color = label_color;
    l->image = widget_parts_image(widget, 0, 0, image);
    l->label.set(widget, 35, row_frame_label_y(font), 182, font, label_color, label ? label : "");
    layout(widget, l);
    return widget;
}

void location_widget_set_value(widget_t *widget, const char *path)
{
    location_widget *l = of(widget);
    if (!l)
        return;
    std::optional<std::string> value;
    if (path)
        value = path;
    // A null path and "" compare unequal here, so switching between them rebuilds the text even
    // though both show "".
    if (value == l->path)
        return;
    l->path = value;
    widget_parts_text(widget, &l->value, 35, row_frame_value_y(l->font), 212, l->font, l->text_color,
                      value ? *value : "");
}
