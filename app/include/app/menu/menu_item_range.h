// The range item: an integer between min and max, stepped by scrolls while
// editing. Labelled (a row with the property's name over the value) or
// inline (the one value of a function that is a single range).
#pragma once

#include <cstdint>

#include "app/menu/menu_item.h"

// The menu's callbacks; the item keeps a pointer.
typedef struct menu_item_range_ops {
    // After every step (also when held at min or max).
    void (*value_updated)(menu_item_t *item, int value);
    int (*provide_value)(menu_item_t *item); // the value to show on refresh
} menu_item_range_ops_t;

// NULL when min is above max or out of memory. The images and fonts are the
// widget's (widget_range.h).
menu_item_t *menu_item_range_create(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                                    image_t *pointer_image, int min, int max, int step, int percent,
                                    uint32_t label_color, const char *label);
menu_item_t *menu_item_range_create_inline(int style, font_t *font, image_t *focus_image, image_t *scale_image,
                                           image_t *pointer_image, int min, int max, int step, int percent);
void menu_item_range_set_ops(menu_item_t *item, const menu_item_range_ops_t *ops);
