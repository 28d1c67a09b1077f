// Look control: the two looks in use, the screen look on the monitor's own
// panel and the output look on the video outputs. It loads them from the
// look stores, hands them to the FPGA colour-LUT controller, keeps in the
// configuration which look is loaded ("look.screen.*", "look.output.*"),
// keeps an edited screen look safe across power loss in
// "/media/flash/looks/unsaved_look" (written by a background thread 2 s
// after a change, several changes in that time giving one write), restores
// both at start, and tells its listeners of every change.
//
// Thread rule: main thread, except the unsaved-look thread, which only
// takes a share of the screen look under the module's lock and writes it
// without it. A look in a slot is never changed: it is shared by reference
// count (shared_look) with that thread and the colour-LUT controller, and
// an edit puts a new one in.
#pragma once

#include "app/looks/look.h"

enum look_target {
    LOOK_TARGET_SCREEN = 0,
    LOOK_TARGET_OUTPUT = 1,
};

typedef void (*look_ctrl_listener_fn)(void *user);

// Restores both looks from the configuration, starts the unsaved-look
// thread and listens to the feature model; 0 (also when already running).
int look_ctrl_init(void);
// Stops the thread (a pending change is written first) and frees the looks.
// Nothing when not initialised.
void look_ctrl_uninit(void);
// Reloads both looks as the configuration names them (an unsaved screen
// look from its file); also after a data reset.
void look_ctrl_restore(void);
// Factory reset: deletes the unsaved look's file.
void look_ctrl_clear_data(void);

// 0 no look (or a slot above 1), 2 the screen look holds unsaved edits, 1
// a look loaded or saved.
int look_ctrl_get_look_state(int slot);
// The slot's look_type while it holds a look, else LOOK_TYPE_UNKNOWN.
int look_ctrl_get_look_type(int slot);
// The look path the slot's look came from ("" when none), cut to
// `length` - 1 characters; nothing for a length of 0 or less.
void look_ctrl_get_look_path(int slot, char *buffer, int length);
// 1 when the slot holds no look or a look without nodes (or is above 1).
int look_ctrl_look_is_empty(int slot);
// A deep copy of the slot's look (of an empty look when it holds none),
// owned by the caller; NULL for a slot above 1.
look_t *look_ctrl_copy_look(int slot);
int look_ctrl_get_screen_look_enabled(void);
int look_ctrl_get_looks_linked(void);
// "screen", "output", "unknown" for 0 to 2, NULL above; and back (2 for
// anything else, NULL too).
const char *look_ctrl_target_name(int target);
int look_ctrl_target_from_name(const char *name);

// Loads the stored look at `look_path` into the slot, showing "Loading
// look..." while it loads and a dialog when it fails. A request made while
// another waits replaces it. 0, or -1 for a slot above 1 or a path the
// stores refuse.
int look_ctrl_load_look(int slot, const char *look_path);
// The same, and once the load has ended `done` is called with 1 when the
// look is in its slot, 0 when it could not be read or a later request
// replaced this one (not at all when look control stops first). For what
// must follow only a look that loaded (a key bound to it).
typedef void (*look_ctrl_load_done_fn)(int loaded, void *user);
int look_ctrl_load_look_then(int slot, const char *look_path, look_ctrl_load_done_fn done, void *user);
// Puts a copy of `look` into the slot (an edit: the screen look becomes
// unsaved), or empties the slot for NULL.
void look_ctrl_set_look(int slot, const look_t *look);
void look_ctrl_set_screen_look_enabled(int on);
// On: the outputs show the screen look; off: the output look.
void look_ctrl_set_looks_linked(int on);
// Saves the screen look (an empty look when none) at `look_path` and makes
// it the screen look's source; a look_result.
int look_ctrl_screen_look_save(const char *look_path);

void look_ctrl_add_listener(look_ctrl_listener_fn callback, void *user);
void look_ctrl_remove_listener(look_ctrl_listener_fn callback);
