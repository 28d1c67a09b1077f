/*
 * A plain frame widget with a background colour and a border; box_update, given to both creation
 * and the setters, lays out the frame from its stored style.
 */
#include "app/ui/widgets/widget_box.h"

#include "brenmar/gui/widget_frame.h"

namespace
{

struct box_widget : widget_frame_style {
};

widget_handlers_t box_handlers = {nullptr, nullptr, widget_kind_free<box_widget>};

void box_update(widget_t *widget, box_widget *b) { b->layout_frame(widget); }

using setters = widget_frame_setters<box_widget, &box_handlers, box_update>;

} // namespace

widget_t *box_widget_create(int w, int h) { return widget_frame_create(w, h, &box_handlers, box_update); }
void box_widget_set_bg_color(widget_t *widget, uint32_t color) { setters::bg_color(widget, color); }
void box_widget_set_border_color(widget_t *widget, uint32_t color) { setters::border_color(widget, color); }
void box_widget_set_border_width(widget_t *widget, int width) { setters::border_width(widget, width); }
