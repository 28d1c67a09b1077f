// The location item: a storage path (of a location property) under its
// label; a release calls `pressed` (the menus open the node browser).
#pragma once

#include <cstdint>

#include "app/menu/menu_item.h"

// Both callbacks are needed.
typedef struct menu_item_location_ops {
    menu_item_event_fn pressed;
    // Writes the path to show into `buffer` (`size` bytes, terminated).
    void (*provide_value)(menu_item_t *item, char *buffer, int size);
} menu_item_location_ops_t;

// NULL when out of memory.
menu_item_t *menu_item_location_create(int style, font_t *font, image_t *image, uint32_t label_color,
                                       const char *label);
void menu_item_location_set_ops(menu_item_t *item, const menu_item_location_ops_t *ops);
