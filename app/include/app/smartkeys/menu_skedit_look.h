// The look-key editor, controller "look_skedit_menu" ("Edit Look Smart
// Key"), opened by holding a look key: the looks of the key's folder, 11 to
// a page, of which the one chosen is loaded into the key's slot at once and
// becomes the key's look, a marker beside the look the slot holds, and
// "Delete", which empties the key (and the slot when it holds the key's
// look). Main thread only; file-static state.
#pragma once

#include "brenmar/gui/widgets.h"

typedef struct look_skedit_skin {
    font_t *font20, *font22;
    image_t *back_black_clear, *back_clear;
    image_t *sk_delete;
    image_t *skedit_lut, *skedit_lut_hl; // look rows
    image_t *skedit_pager_bg, *skedit_pager_bg_hl, *skedit_pager_forward, *skedit_pager_back;
    image_t *sk_assign; // current-look marker
} look_skedit_skin_t;

int look_skedit_menu_register(const look_skedit_skin_t *skin);
void look_skedit_menu_unregister(void);
// The look key to edit: its index, slot, the look path of its folder and
// the file's name there (all copied).
void look_skedit_set_key(int index, int target, const char *folder, const char *file);
