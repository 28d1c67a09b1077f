// The on/off item: a function's ON/OFF switch; a release calls `pressed`.
#pragma once

#include "app/features/comp_types.h"
#include "app/menu/menu_item.h"

typedef struct menu_item_onoff_ops {
    menu_item_event_fn pressed;
    comp_func_state (*provide_state)(menu_item_t *item); // off, on, on but suppressed
} menu_item_onoff_ops_t;

// `suppressed_image` may be NULL. NULL when out of memory.
menu_item_t *menu_item_onoff_create(font_t *font, image_t *on_image, image_t *off_image, image_t *suppressed_image);
void menu_item_onoff_set_ops(menu_item_t *item, const menu_item_onoff_ops_t *ops);
