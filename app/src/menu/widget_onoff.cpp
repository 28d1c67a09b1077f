/*
 * Draws a fixed 112x36 on/off switch: a bordered box, three state images stacked at the origin,
 * and an ON and an OFF text, each centred in its own half of the switch. layout chooses which of
 * these is visible from the state and focus fields. Both fields change through widget_kind_set,
 * which calls layout.
 */
#include "app/menu/widget_onoff.h"

#include "app/menu/widget_row_frame.h"
#include "brenmar/gui/widget_frame.h"

namespace
{

struct onoff_widget {
    widget_rects rects;
    element_t *on_image = nullptr, *off_image = nullptr, *suppressed_image = nullptr;
    element_t *on_text = nullptr, *off_text = nullptr;
    int focused = 0, state = ONOFF_WIDGET_OFF;
};

void set_focus(widget_t *widget, int focus);
widget_handlers_t handlers = {set_focus, nullptr, widget_kind_free<onoff_widget>};

void layout(widget_t *widget, onoff_widget *o)
{
    // Focused gives a green fill with a white border; otherwise the fill is black and the border
    // grey. The box border is 3 pixels wide.
    o->rects.set(widget, widget_parts_box(0, 0, 112, 36, 3, o->focused ? kRowGreen : 0xff000000,
                                          o->focused ? kRowWhite : kRowGrey));
    // The on image shows for every state except OFF, so it also shows under the suppressed image.
    widget_parts_show(o->on_image, o->state != ONOFF_WIDGET_OFF);
    widget_parts_show(o->on_text, o->state == ONOFF_WIDGET_ON);
    widget_parts_show(o->suppressed_image, o->state == ONOFF_WIDGET_SUPPRESSED);
    widget_parts_show(o->off_image, o->state == ONOFF_WIDGET_OFF);
    widget_parts_show(o->off_text, o->state == ONOFF_WIDGET_OFF);
}

void set_focus(widget_t *widget, int focus)
{
    widget_kind_set(widget, &handlers, &onoff_widget::focused, focus, layout);
}

// The text centred in the 57-pixel half of the switch that starts at x0.
void half_text(widget_t *widget, element_t **e, font_t *font, int x0, const char *text)
{
    // Example: text 21 pixels wide at x0=3 gives x=3+(57-21)/2=21.
    const int x = x0 + (57 - widget_parts_text_width(font, text)) / 2;
    widget_parts_text(widget, e, x, widget_parts_center_y(font, 0, 36), 0, font, kRowWhite, text);
}

} // namespace

widget_t *onoff_widget_create(font_t *font, image_t *on_image, image_t *off_image, image_t *suppressed_image)
{
    onoff_widget *o = nullptr;
    widget_t *widget = widget_frame_create(112, 36, &handlers, &o);
    if (!widget)
        return nullptr;
    o->on_image = widget_parts_image(widget, 0, 0, on_image);
    o->off_image = widget_parts_image(widget, 0, 0, off_image);
    o->suppressed_image = widget_parts_image(widget, 0, 0, suppressed_image);
    half_text(widget, &o->on_text, font, 3, "ON");
    half_text(widget, &o->off_text, font, 52, "OFF");
    layout(widget, o);
    return widget;
}

void onoff_widget_set_state(widget_t *widget, int state)
{
    // States outside the ON..OFF range are dropped before they reach the stored field.
    if (state < ONOFF_WIDGET_ON || state > ONOFF_WIDGET_OFF)
        return;
    widget_kind_set(widget, &handlers, &onoff_widget::state, state, layout);
}
