// The menu framework: which menu screen is on the display and which one
// receives the user's input. Every menu screen is a static
// menu_controller_t that its module registers here; the framework keeps
// the registry, the one active controller and the state (off, on,
// transition-off), routes user input through its responder "menu", closes
// an idle menu after 10 s, opens the smart-key menu when a proximity sensor
// is covered, shows a title and a hint banner and each screen's help tips,
// and holds the menu configuration tables (how functions and properties are
// presented). It passes every component change on to every controller.
//
// Main thread only: the responder, the idle task and the listeners run in
// the main loop. Controllers may call back into the framework from any of
// their slots (switch screens, change state, set banners).
#pragma once

#include <cstdint>

#include "app/features/comp_types.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

// One menu screen. Static and owned by its module, which keeps it alive
// while it is registered. A NULL optional slot: the screen does not do it.
typedef struct menu_controller {
    const char *uid;   // unique: "main_menu", "smart", "nodebrowse_menu"...
    const char *title; // "Main Menu"...; copied into the menu point
    int (*init)(void); // by registration; below 0 refuses it
    void (*deinit)(void);
    void (*show)(void);                                  // becomes active
    void (*hide)(void);                                  // stops being active
    void (*set_defaults)(void);                          // optional: back to the opening state
    int (*refresh)(void);                                // optional: rebuild from the current state
    void (*set_skassign_mode)(void);                     // optional
    int (*may_close)(void);                              // optional: non-zero lets the idle close act now
    int (*handle_event)(const struct event *e);          // below 0 failure, 1 consumed, else passed on
    void (*func_onoff_changed)(const comp_func_t *func); // optional
    void (*prop_changed)(const comp_prop_t *prop);       // optional
    void (*set_alpha)(int alpha);                        // optional, 0..255
} menu_controller_t;

// What smart keys and menu rows link to: a registered controller's uid and
// title. Owned by the framework; valid while the controller is registered.
typedef struct menu_point {
    const char *uid;
    const char *title;
} menu_point_t;

enum menu_state {
    MENU_STATE_OFF = 0,            // no menu on screen
    MENU_STATE_ON = 1,             // the active controller is shown and gets the input
    MENU_STATE_TRANSITION_OFF = 2, // closing; input brings the same screen back
};
typedef enum menu_state menu_state;

// Kept by pointer; the banners use the banner font.
typedef struct menu_skin {
    font_t *small_font;
    font_t *banner_font;
} menu_skin_t;

// A help tip: a TGA image shown at (x, y) on one screen. A tip without a
// name shows whenever tips are on; a named one only once enabled.
typedef struct menu_config_tip {
    int screen_id; // chosen by the menus
    const char *name;
    const char *image_path;
    int x, y;
} menu_config_tip_t;

// How the menus present a function.
typedef struct menu_config_func {
    const char *name;
    int input;                                            // selects the video source: no OFF state
    int no_smart_key;                                     // cannot be bound to a smart key
    int toggle_off_disabled;                              // pressing it while on does nothing
    int toggle_in_place;                                  // its main-menu option switches it
    int (*enabled)(const struct menu_config_func *row);   // NULL: always
    const char *const *enabled_watch;                     // NULL-terminated function names, or NULL
    int (*available)(const struct menu_config_func *row); // NULL: always
} menu_config_func_t;

// How the menus present a property.
typedef struct menu_config_prop {
    const char *name;
    int scroll_step;
    int percent; // the value reads with "%"
    // Called by menu_set_prop_val with the new value (or NULL): 1 lets the
    // property be set; anything else is returned and nothing is set.
    int (*set)(const comp_prop_val_t *value);
    int (*shown_if)(const struct menu_config_prop *row); // NULL: always
    const char *shown_watch;                             // property whose change re-evaluates shown_if, or NULL
} menu_config_prop_t;

enum menu_layout_member_kind {
    MENU_LAYOUT_PROP = 0,  // `pointer` is a property name
    MENU_LAYOUT_EXTRA = 1, // `pointer` is an entry of the menu's own
};

typedef struct menu_config_layout_member {
    int kind;
    const void *pointer;
} menu_config_layout_member_t;

// A member order that replaces a function's own on its edit page.
typedef struct menu_config_layout {
    const char *name;
    const menu_config_layout_member_t *members;
    int count;
} menu_config_layout_t;

// Static; kept by pointer.
typedef struct menu_config {
    const menu_config_tip_t *tips;
    int tip_count;
    const menu_config_func_t *funcs;
    int func_count;
    const menu_config_prop_t *props;
    int prop_count;
    const menu_config_layout_t *layouts;
    int layout_count;
} menu_config_t;

// 0; -1 on a second call ("menu already initialized"). Adds the component
// listener and the confirm-dialog listener, pushes the "menu" responder and
// starts the 30 ms idle task: the component controller, the configuration,
// the responder stack, the timer tasks and confirm dialogs must exist.
int menu_init(const menu_config_t *config, const menu_skin_t *skin);
// Takes down every controller still registered (deinit) and everything
// above. Nothing when not initialised.
void menu_uninit(void);

// A uid already registered is logged and refused; a controller whose init
// fails is not registered (silently).
void menu_register_controller(menu_controller_t *ctrl);
// Hides it when it is the active (or remembered) one, then deinit; a
// controller that is not registered is left alone.
void menu_unregister_controller(menu_controller_t *ctrl);
// First match by exact uid, or NULL.
menu_controller_t *menu_find_controller(const char *uid);
const menu_point_t *menu_find_menu_point(const char *uid);

// Hides the active controller and shows the one of `uid` (NULL: none). An
// unknown uid is logged and leaves no controller active.
void menu_controller_set_active(const char *uid);
void menu_controller_set_defaults(const char *uid);
// set_defaults, then set_active; the state stays.
void menu_controller_open(const char *uid);
// The same, then the state on.
void menu_controller_open_on(const char *uid);
void menu_controller_set_skassign_mode(const char *uid);
void menu_refresh_active(void);
void menu_move_to_state(menu_state state);
// Told each time the menus close (the state moves to off), once the screen
// on them is hidden: a screen that another one opened for an answer (the
// browser, the keyboard, the save dialog) ends its request there, so that
// nothing it would do later brings a screen back while no menu is on.
void menu_add_close_listener(void (*fn)(void));
void menu_remove_close_listener(void (*fn)(void));

// The release that ends a long press reaches no one.
void menu_swallow_next_release(void);
// Scroll events flow again while the wheel is still held.
void menu_clear_pushed(void);
// Non-zero: no idle close.
void menu_set_no_fade(int on);
// Non-zero: proximity "in" events pass by untouched.
void menu_set_prox_ignore(int on);
// The step for a scroll event stamped `time_ms`: `slow` after a pause,
// `fast` for a quick run, halfway between for a moderate one.
int menu_scroll_accelerate(unsigned time_ms, int slow, int fast);

// The title banner at the top and the hint banner at the bottom, shown as
// the texts stand (copied); NULL removes them.
void menu_set_title(const char *text);
void menu_set_hint(const char *text);

// Shows the tips of one screen (loading their images when the screen
// changes); enables or disables a named tip of the current screen.
void menu_show_tips(int screen_id);
void menu_tip_enable(const char *name, int enable);

// The component listener's calls, also open to callers.
void menu_prop_changed(const comp_prop_t *prop);
void menu_func_changed(const comp_func_t *func);

// Rows of the configuration by exact name, or NULL.
const menu_config_func_t *menu_config_find_func(const char *name);
const menu_config_prop_t *menu_config_find_prop(const char *name);
const menu_config_layout_t *menu_config_find_layout(const char *name);
// Every menu sets component properties through this: the property row's
// set hook first, then compctrl_set_prop_val. The hook's result when it is
// not 1, else the controller's.
int menu_set_prop_val(const comp_prop_t *prop, const comp_prop_val_t *value);
