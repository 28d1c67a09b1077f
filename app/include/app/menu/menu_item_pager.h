// The pager item: "Page n of m" of a menu's list, turned by scrolls while
// editing. Pages count from 1.
#pragma once

#include <cstdint>

#include "app/menu/menu_item.h"

typedef struct menu_item_pager_ops {
    int (*page_count)(menu_item_t *item);
    int (*current_page)(menu_item_t *item);
    void (*set_page)(menu_item_t *item, int page); // the menu turns to it
} menu_item_pager_ops_t;

// NULL when out of memory; on page 1 of 1 until refreshed.
menu_item_t *menu_item_pager_create(int style, font_t *font, image_t *focus_image, image_t *focused_image,
                                    image_t *forward_arrow, image_t *back_arrow, uint32_t text_color);
void menu_item_pager_set_ops(menu_item_t *item, const menu_item_pager_ops_t *ops);
// Shows `page` when it lies in 1..the current count; other pages are
// ignored.
void menu_item_pager_set_page(menu_item_t *item, int page);
