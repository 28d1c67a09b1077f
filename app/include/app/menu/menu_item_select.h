// The option item: an option of a list that a release selects.
#pragma once

#include "app/menu/menu_item.h"

typedef struct menu_item_select_ops {
    menu_item_event_fn selected;           // on a release
    int (*is_selected)(menu_item_t *item); // below 0: keep the shown state
} menu_item_select_ops_t;

// The option text is printf-formatted into at most 1023 characters: names
// of files, folders and providers go in as an argument of "%s", never as
// the format. NULL when out of memory.
menu_item_t *menu_item_select_create(int style, font_t *font, image_t *selected, image_t *selected_focused,
                                     image_t *unselected, image_t *unselected_focused, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
void menu_item_select_set_ops(menu_item_t *item, const menu_item_select_ops_t *ops);
