// The grade editor ("gradeedit_menu", "Edit Grade"): one grade node of the
// look being edited, as four tonal ranges (shadows, midtones, highlights,
// overall), each with a colour wheel (hue and strength) and a luma level,
// the node's saturation on the overall page, an "Enable" switch and a
// preview of the node's curves over a grey ramp. The editor changes the
// node in place and calls its change callback after every change, so the
// caller can put the edited look on the picture at once; the picture under
// the editor's own controls and curve is shown without the screen look.
//
// The node belongs to the caller (the look editor's copy of the screen
// look). The editor forgets it when it is hidden, so a node freed after
// that is never touched. Main thread only.
#pragma once

#include <cstdint>

#include "app/looks/look.h"
#include "brenmar/gui/widgets.h"

// Fonts and images, kept by pointer; they must outlive the registration.
typedef struct gradeedit_skin {
    font_t *label_font; // 20 pt
    font_t *value_font; // 10 pt
    image_t *curves;    // the curve preview's background
    image_t *back;
    image_t *back_longpress; // not drawn here
    image_t *adjust;         // the range selector
    image_t *wheel_bg;
    image_t *hue_guide;
    image_t *hue_guide_active;
    image_t *strength_guide;
    image_t *strength_guide_active;
    image_t *wheel_point;
    image_t *range_pointer; // not drawn here
    image_t *enable_on;
    image_t *enable_off;
    image_t *shadows; // range indicators
    image_t *midtones;
    image_t *highlights;
    image_t *overall;
} gradeedit_skin_t;

typedef void (*gradeedit_change_fn)(look_node_t *node);

// 0, or -1 when the menu framework refuses it (not started, widgets that
// cannot be made).
int gradeedit_menu_register(const gradeedit_skin_t *skin);
void gradeedit_menu_unregister(void);
// A node of another type is logged and changes nothing; NULL forgets the
// node.
void gradeedit_menu_set_node(look_node_t *node);
void gradeedit_menu_set_change_callback(gradeedit_change_fn callback);

// The curve preview of `grade` drawn additively into `pixels` (w x h
// straight ARGB words, top row first): red, green and blue curves of the
// grade applied to a grey ramp, never outside the buffer.
void gradeedit_draw_curves_into(const look_gradenode_t *grade, uint32_t *pixels, int w, int h);
