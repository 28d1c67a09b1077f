// The button items: a two-state button (widget_button.h) or a menu button
// (widget_menubutton.h) of a given size whose label and look the menu
// sets; a release calls `pressed`. The two kinds differ only in their
// widget.
#pragma once

#include "app/menu/menu_item.h"

menu_item_t *menu_item_button_create(int w, int h);
void menu_item_button_set_ops(menu_item_t *item, menu_item_event_fn pressed);

menu_item_t *menu_item_menubutton_create(int w, int h);
void menu_item_menubutton_set_ops(menu_item_t *item, menu_item_event_fn pressed);
