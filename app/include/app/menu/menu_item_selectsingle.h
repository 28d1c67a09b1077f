// The choice item: a choice stepped through by scrolls while editing; the
// menu moves the choice and gives the text to show.
#pragma once

#include "app/menu/menu_item.h"

typedef struct menu_item_selectsingle_ops {
    void (*previous)(menu_item_t *item);
    void (*next)(menu_item_t *item);
    // The text to show, or NULL to keep the shown one.
    const char *(*provide_value)(menu_item_t *item);
} menu_item_selectsingle_ops_t;

// NULL when out of memory.
menu_item_t *menu_item_selectsingle_create(int style, font_t *font, image_t *focus_image, image_t *edit_image,
                                           const char *label);
void menu_item_selectsingle_set_ops(menu_item_t *item, const menu_item_selectsingle_ops_t *ops);
