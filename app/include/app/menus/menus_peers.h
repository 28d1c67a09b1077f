// What the menus of this area need of two screens that live elsewhere: the
// smart-key menu (to show what a focused entry would be bound to, and to
// bind a key during smart-key assignment) and the look load menu (to be
// opened on a look folder). Each of those modules installs its operations
// when it registers its controller and removes them (NULL) when it goes;
// until then the menus work without them: nothing is shown beside them,
// assignment binds nothing and a look folder cannot be opened.
//
// Main thread only.
#pragma once

#include "app/bindings/smart_link.h"
#include "brenmar/unit/event.h"

// Modes of the smart-key menu as the menus set them.
enum menus_smart_mode {
    MENUS_SMART_MODE_NORMAL = 0,
    MENUS_SMART_MODE_DISPLAY = 1,
    MENUS_SMART_MODE_ASSIGN = 3,
};

typedef struct menus_smart_ops {
    void (*set_mode)(int mode);
    // The link display mode looks for; NULL clears it. The link is copied.
    void (*set_target_link)(const smart_link_t *link);
    // How many keys hold a link equal to it (0 for NULL).
    int (*count_link_keys)(const smart_link_t *link);
    // 0, or -1 when the key cannot take the link.
    int (*assign_link)(int index, const smart_link_t *link);
    void (*flash_key)(int index);
    void (*move_page)(int forward);
    void (*set_key_highlight)(int index, int on);
    // The key under the event's button on the current page, or -1.
    int (*key_index_from_event)(const struct event *e);
    void (*update_all_keys)(void);
    // Binds a key to a look with its details (look_type, look_target and
    // the two display texts): 0, or -1 when the key cannot take it.
    int (*assign_look)(int index, const char *path, int type, int target, const char *name, const char *location_name);
} menus_smart_ops_t;

typedef struct menus_lookload_ops {
    void (*set_folder)(const char *folder); // a look path; copied
    void (*set_target)(int target);         // look_target
} menus_lookload_ops_t;

// Kept by pointer until replaced; NULL removes them.
void menus_set_smart_ops(const menus_smart_ops_t *ops);
void menus_set_lookload_ops(const menus_lookload_ops_t *ops);
// The installed operations, or NULL.
const menus_smart_ops_t *menus_smart(void);
const menus_lookload_ops_t *menus_lookload(void);
