// The look load menu ("lookload_menu", "Load Look"): the looks of one
// folder of a look store, for the screen or the output look. Pressing a
// look loads it (on the screen slot the menu then steps aside into a
// preview of that one row), or removes it when it is the one already on;
// holding a look copies a card's look into the internal store ("Stored
// from SD") or deletes an internal one, each after a confirmation; "New
// Smart Key" binds a look of the folder to a smart key.
//
// The main menu's looks section sets the folder and slot and opens it.
// Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// Fonts and images, kept by pointer; they must outlive the registration.
typedef struct lookload_skin {
    font_t *label_font; // 20 pt: labels and texts
    font_t *hold_small; // 18 pt: HOLD hints
    font_t *hold_large; // 24 pt: HOLD hints
    font_t *font22;     // not used here
    image_t *back;      // back item and the top back widget
    image_t *back_longpress;
    image_t *exit;       // not drawn here
    image_t *lut;        // look rows
    image_t *lut_stored; // not drawn here
    image_t *pager_bg;
    image_t *pager_forward;
    image_t *pager_back;
    image_t *link; // "New Smart Key"
    image_t *preview;
    image_t *hold_store;
    image_t *hold_delete;
    image_t *hold_exit;
} lookload_skin_t;

// 0, or -1 when the menu framework refuses it.
int lookload_menu_register(const lookload_skin_t *skin);
void lookload_menu_unregister(void);
// The slot the looks load into (look_target); a change redraws.
void lookload_menu_set_target(int target);
// The folder (a look path, copied; NULL none): the rows are rebuilt,
// keeping the focus on the same row where it still is.
void lookload_menu_set_folder(const char *folder);
