// The smart-key menu, controller "smart" ("Smart Menu"): the 24 smart keys
// on the eight buttons beside the picture, three pages of eight (six pages
// of four on the middle buttons in sunhood mode). A key shows what it is
// linked to and, for functions and looks, its state; tapping it toggles
// its function with the key's own values, runs its action, makes its
// single range adjustable with the wheel, opens its menu screen or loads
// or removes its look; holding it for 1250 ms opens its editor.
//
// Other menus use the same screen in other modes: beside the main menu it
// displays which keys hold a link (display), in the key editors it shows
// the edited key alone (single), and while a menu binds a key every key of
// the page blinks (key-assign) until a button picks one.
//
// What each key is bound to, the assignment of keys and the settings the
// feature handlers pass on are the key-binding model's
// (app/bindings/smart_keys.h); this menu draws the keys and takes their
// input. Main thread only; file-static state. Key indices outside 0..23 are
// ignored (or refused with -1 where a result is given).
#pragma once

#include "app/bindings/smart_keys.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

// Fonts and images of the screen; kept by pointer. Any image may be NULL.
typedef struct smart_skin {
    font_t *detail_font; // detail lines, range bars and values (20 pt)
    font_t *label_font;  // key labels (24 pt)
    font_t *page_font;   // the page number
    image_t *pages, *pages6, *pages_arrows, *pages_arrows6, *pages_marker;
    image_t *key_bg_assignmode, *key_assignmode_arrow_l, *key_assignmode_arrow_r;
    image_t *on_suppressed, *key_lut_on, *key_lut_off, *key_lut_off_edit, *key_lut_output;
    image_t *range_pointer, *range_scale;
    image_t *pospages_bg, *pospages_fg;
} smart_skin_t;

// A detail line that is not a property value: its text made on demand.
typedef struct smart_custom_detail {
    const char *name;
    const char *(*text)(void);
} smart_custom_detail_t;

enum smart_detail_kind {
    SMART_DETAIL_PROP = 0,
    SMART_DETAIL_CUSTOM = 1,
};

typedef struct smart_detail_entry {
    int kind;              // smart_detail_kind
    const char *prop_name; // SMART_DETAIL_PROP
    const smart_custom_detail_t *custom;
} smart_detail_entry_t;

// Which lines a function's keys show, in place of its first properties.
typedef struct smart_detail_config {
    const char *func_name;
    const smart_detail_entry_t *entries;
    int count;
} smart_detail_config_t;

// Keeps the three by pointer, registers the controller with the menu
// framework (which must be running) and installs the screen's handle
// (smart_screen, app/bindings/smart_keys.h); the keys are bound then. 0, or
// -1 when it was not registered.
int smart_menu_register(const smart_skin_t *skin, const smart_detail_config_t *rows, int row_count);
void smart_menu_unregister(void);

void smart_set_mode(int mode);
// The link display mode looks for (copied); NULL clears it.
void smart_set_target_link(const smart_link_t *link);
void smart_set_single_key(int index);
void smart_set_key_highlight(int index, int on);
void smart_flash_key(int index);
void smart_update_all_keys(void);

// The key under the event's button on the current page, or -1.
int smart_key_index_from_event(const struct event *e);
void smart_move_page(int forward);

// What a key shows, for the simulator's checks and tests.
typedef struct smart_key_view {
    int shown;
    int page;
    int position;
    int x, y;
    int disabled;  // greyed
    int link_type; // smart_link_type
    int indicator; // -1 none, else the on/off or look state shown
    int details_shown;
    char label[64];
    int detail_count;
    char details[3][64]; // the detail lines' texts
    int highlighted;
} smart_key_view_t;
// 0, or -1 for a bad index or before registration.
int smart_key_view_get(int index, smart_key_view_t *out);
int smart_get_page(void);
int smart_get_mode(void);
