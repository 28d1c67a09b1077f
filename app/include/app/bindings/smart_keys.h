// The smart keys' bindings: what each of the 24 keys is linked to, bound
// from the configuration ("sk.N.id", with a key's own values in sk_look.h)
// and changed by assignment, the settings of the keys' screen that the
// feature handlers pass on, and the handle of that screen.
//
// The model holds no widgets. The smart-key menu (app/smartkeys) draws the
// keys and takes their input; it installs its handle (smart_screen_t) when
// it registers and binds the keys then (smart_keys_init). Menus that bind
// keys call the model directly and reach the screen through the handle;
// the model tells the screen of every change through the same handle.
//
// Main thread only; file-static state. Key indices outside 0..23 are
// refused (-1, NULL or nothing done).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/bindings/sk_look.h"
#include "brenmar/unit/event.h"

// Modes of the smart-key screen.
enum smart_mode {
    SMART_MODE_NORMAL = 0,
    SMART_MODE_DISPLAY = 1,
    SMART_MODE_SINGLE = 2,
    SMART_MODE_ASSIGN = 3,
};

// Settings the feature handlers pass on; kept until changed, also while no
// screen is registered: the display time in ms (3000 until set), the detail
// mode (1 advanced, 0 simple) and sunhood mode (four keys a page).
void smart_set_detail(int advanced);
void smart_set_timeout(int ms);
void smart_set_sunhood_mode(int on);
int smart_get_detail(void);
int smart_get_timeout(void);
int smart_get_sunhood_mode(void);

// The functions this unit's model does not have (a profile of another
// model may bind keys to them). A key whose entry names one is bound empty:
// it shows and acts as an empty key, while its entry stays as it is in the
// configuration for a unit that has the function. Kept until replaced or
// smart_keys_uninit; takes effect at the next binding.
void smart_keys_set_unoffered(const std::vector<std::string> &funcs);
// Binds every key from the configuration and rebinds them all when a data
// reset or a loaded profile replaces it. 0; a second call binds again.
int smart_keys_init(void);
// Forgets every link and the unoffered functions, and stops following
// data resets.
void smart_keys_uninit(void);
// The key's link (empty until bound), or NULL for a bad index.
const smart_link_t *smart_key_link(int index);
// A copy of the key's entry ("sk.N.id") as the configuration holds it now,
// which may differ from the link while a data reset replaces the
// configuration; none when it is missing or for a bad index.
std::optional<std::string> smart_key_entry(int index);
// Binds an empty key again whose entry names a menu point the main menu
// offers that was registered after the key was bound.
void smart_keys_bind_late_menu_points(void);

// Binds a key to a menu point or a function: 0, or -1 for an index outside
// 0..23, keys not bound yet or another link type.
int smart_assign_link(int index, const smart_link_t *link);
// Binds a key to a look: 0, or -1 for a bad index, a NULL record or
// details that cannot be stored.
int smart_assign_look(int index, const sk_look_info_t *info);
// Empties the key and removes its own values.
void smart_clear_key(int index);
// How many keys hold a link equal to `link` (0 for NULL).
int smart_count_link_keys(const smart_link_t *link);
// The menu points a key may open from the configuration: those the main
// menu offers. Other screens need a caller to set them up first.
int smart_menu_point_bindable(const char *uid);

// The smart-key screen as the menus beside it drive it, and as the model
// tells it of changes. Every member is set.
typedef struct smart_screen {
    // Shows or hides the keys beside the calling menu (the controller's
    // show and hide slots).
    void (*show)(void);
    void (*hide)(void);
    void (*set_mode)(int mode); // smart_mode
    // The link display mode looks for; NULL clears it. The link is copied.
    void (*set_target_link)(const smart_link_t *link);
    void (*set_key_highlight)(int index, int on);
    void (*flash_key)(int index);
    void (*move_page)(int forward);
    // The key under the event's button on the current page, or -1.
    int (*key_index_from_event)(const struct event *e);
    // Draws every key again (their functions' availability changed).
    void (*update_all_keys)(void);

    // From the model: the key's link changed (-1: every key was bound
    // again from the configuration), the detail mode, sunhood mode.
    void (*key_bound)(int index);
    void (*detail_changed)(void);
    void (*sunhood_changed)(int on);
} smart_screen_t;

// Kept by pointer until replaced; NULL removes it.
void smart_screen_set(const smart_screen_t *screen);
// The installed screen, or NULL while there is none.
const smart_screen_t *smart_screen(void);
