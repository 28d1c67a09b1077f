// The edit menu ("edit_menu"): one function or container of the main-menu
// tree as a page of items: back, the function's on/off switch, one item per
// property (switch, slider, option list, choice, colour, location), action
// buttons, nested containers opening in a second column, and "New Smart
// Key" for a function that may be bound to a key. Values are set through
// the menu framework, so the property rows' set hooks apply; items follow
// their property rows' shown-if predicates.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/menus/menu_tree.h"
#include "brenmar/gui/widgets.h"

typedef struct edit_menu_skin {
    font_t *label_font;      // 20 pt
    font_t *hold_text_font;  // 18 pt
    font_t *hold_count_font; // 24 pt
    font_t *font22;
    image_t *hold_exit, *back_clear, *back_held, *exit;
    image_t *onoff_on, *onoff_off, *onoff_suppressed;
    image_t *container_bg, *link;
    image_t *value_focus, *choice_edit, *option_on;
    image_t *bool_off, *bool_on;
    image_t *range_hl, *range_pointer, *range_scale;
    image_t *color_pointer, *location_go;
} edit_menu_skin_t;

// Registers the controller with the skin (kept by pointer): 0 or -1.
int edit_menu_register(const edit_menu_skin_t *skin, int dev_mode);
void edit_menu_unregister(void);

// The row to show (a container, or a component row of a function), or
// NULL for none; rebuilds the page.
void edit_menu_set_subject(const tree_row_t *row);

// For tests: the items the page shows now, in list order (a container's
// children after it), with their places.
struct edit_menu_item_view {
    std::string label;
    int x, y, w, h;
};
std::vector<edit_menu_item_view> edit_menu_shown_items(void);
