// The smart-key editor, controller "skedit" ("Edit Smart Key"), opened by
// holding a function or menu key: one row per property of the key's
// function showing the key's own value (a change is stored as the key's
// value and applied at once, so the picture follows), and "Delete", which
// switches the function off and empties the key. While it is open the
// smart-key menu shows the edited key alone; that key's own button leaves
// the editor. Main thread only; file-static state.
#pragma once

#include "app/bindings/sk_look.h"
#include "brenmar/gui/widgets.h"

// Fonts and images; kept by pointer, any image may be NULL.
typedef struct skedit_skin {
    font_t *font20, *font22;
    image_t *back_black_clear, *back_clear; // back item
    image_t *sk_delete;                     // "Delete"
    image_t *unused1;
    image_t *skedit_val_std_hl; // value background of range, choice and colour rows
    image_t *unused2;
    image_t *skedit_sel_single_edit;                                      // choice while edited
    image_t *skedit_sel_single_option_bg_on, *s2_sel_single_option_bg_on; // option rows
    image_t *skedit_sel_multi_option_bg, *skedit_sel_multi_option_bg_focus, *skedit_sel_multi_option_bg_on,
        *skedit_sel_multi_option_bg_focus_on; // on/off rows
    image_t *s2_range_hl;
    image_t *range_pointer, *range_scale;
    image_t *s2_color_pointer;
    image_t *location_go;
} skedit_skin_t;

// `development` lists the options meant for development units. 0, or -1
// when the controller was not registered.
int skedit_menu_register(const skedit_skin_t *skin, int development);
void skedit_menu_unregister(void);
// The key to edit (index 0..23 and its link, copied), before "skedit" is
// opened. Another index leaves an editor whose "Delete" does nothing.
void skedit_set_key(int index, const smart_link_t *link);
