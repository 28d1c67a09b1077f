// The menus' common looks, applied to a widget of the named kind: black
// with a 3-pixel grey border, green with a white border when focused.
#pragma once

#include "brenmar/gui/widgets.h"

// Box widget (widget_box.h): a half-transparent panel, or an opaque one.
void menu_style_box_translucent(widget_t *widget);
void menu_style_box(widget_t *widget);
// Label widget (widget_label.h).
void menu_style_label(widget_t *widget);
// Two-state button (widget_button.h).
void menu_style_button(widget_t *widget);
// Menu button (widget_menubutton.h): dark, light (white), or an outline
// over whatever lies below.
void menu_style_menubutton(widget_t *widget);
void menu_style_menubutton_light(widget_t *widget);
void menu_style_menubutton_outline(widget_t *widget);
