// The colour item: one of up to eight colours (a longer list keeps its
// first eight), stepped by scrolls while editing.
#pragma once

#include <cstdint>

#include "app/features/comp_types.h"
#include "app/menu/menu_item.h"

typedef struct menu_item_color_ops {
    // After every step, also when held at either end.
    void (*value_updated)(menu_item_t *item, const char *value, int index);
    // The current value key (NULL: nothing is redrawn).
    const char *(*provide_value)(menu_item_t *item);
} menu_item_color_ops_t;

// The entries (value key, label, swatch colour) are copied. NULL for no
// entry or out of memory.
menu_item_t *menu_item_color_create(int style, font_t *font, image_t *focus_image, image_t *marker_image,
                                    const comp_color_option_t *entries, int count, uint32_t label_color,
                                    const char *label);
void menu_item_color_set_ops(menu_item_t *item, const menu_item_color_ops_t *ops);
