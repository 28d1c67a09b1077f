// What the two smart-key editors share: the edited key's own button, which
// highlights the key while pressed and leaves the editor when released;
// their back and "Delete" buttons; moving the focus along the visible rows; and showing or hiding the
// smart-key menu beside them. Main thread only.
#pragma once

#include <vector>

#include "app/menu/menu_item.h"
#include "brenmar/unit/event.h"

enum skedit_key_result {
    SKEDIT_KEY_OTHER = 0,   // not the key's button: the editor handles it
    SKEDIT_KEY_PRESSED = 1, // consumed
    SKEDIT_KEY_LEAVE = 2,   // consumed; the editor closes
};
// `held_button` is the editor's own record of the key's button (-1 none).
int skedit_key_button_event(int index, int *held_button, const struct event *e);
// An editor's whole event: the key's own button first (its release calls
// `leave`), then the focused row; 0 when nothing takes it.
int skedit_event(int index, int *held_button, menu_item_t *focused, void (*leave)(), const struct event *e);
// A row button of the editors in the light style, showing `normal`, and
// `focused` while focused (NULL: `normal` then too). NULL when out of memory.
menu_item_t *skedit_button(int w, int h, image_t *normal, image_t *focused);
// The "Delete" row at the bottom of the column: `image`, and the word in
// black, white while focused.
menu_item_t *skedit_delete_button(image_t *image, font_t *font);
// The next shown row from `from` in the direction of `delta` (+1 or -1),
// or NULL at the end.
menu_item_t *skedit_next_shown(const std::vector<menu_item_t *> &items, const menu_item_t *from, int delta);
// The editors' column: the back row, the rows from `first_y` each 10
// pixels below the last, and "Delete" at the bottom.
constexpr int kSkeditColumnX = 524;
constexpr int kSkeditBackY = 49;
constexpr int kSkeditDeleteY = 700;
// Places a shown row at `y` (plus its inset) and gives the y of the next.
int skedit_place_row(menu_item_t *item, int y);
// Moves the focus from *focused to `item` (NULL: none), taking the old row
// out of edit mode. False when it was there already.
bool skedit_move_focus(menu_item_t **focused, menu_item_t *item);
// The smart-key menu's show or hide slot.
void skedit_smart_show(bool show);
