// What a smart key is bound to: nothing, a menu screen, a function or a
// look folder. Other menus hand a link to the smart-key menu (to show what
// a key would take, or to bind it); each key keeps its own.
#pragma once

#include "app/features/comp_types.h"
#include "app/menu/menu.h"

enum smart_link_type {
    SMART_LINK_EMPTY = 0,
    SMART_LINK_MENUPOINT = 1,
    SMART_LINK_FUNC = 2,
    SMART_LINK_LOOK = 3,
};

typedef struct smart_link {
    enum smart_link_type type;
    const menu_point_t *menu_point; // SMART_LINK_MENUPOINT
    const comp_func_t *func;        // SMART_LINK_FUNC
    int look_target;                // SMART_LINK_LOOK: look_target
    // SMART_LINK_LOOK: the look path of the folder that holds the look.
    // Whoever keeps a link owns a copy and frees it when the link changes.
    char *look_folder;
} smart_link_t;
