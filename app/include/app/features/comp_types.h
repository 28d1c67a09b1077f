// The records of the feature model: functions (features a user usually
// switches on and off), their properties (typed settings with a constraint)
// and actions (things that run once), as the catalogue defines them and as
// the component controller, the function map, the menus and the smart keys
// read them.
//
// Every record of the catalogue is static and read-only for the life of the
// program; callers keep pointers to them freely and never free them.
#pragma once

#include <cstdint>

enum comp_item_kind {
    COMP_ITEM_PROP = 0,
    COMP_ITEM_ACTION = 1,
};

enum comp_prop_type {
    COMP_PROP_BOOL = 0,     // integer 0 or 1
    COMP_PROP_RANGE = 1,    // integer within comp_range_t
    COMP_PROP_SELECT = 2,   // string: one option key
    COMP_PROP_COLOR = 3,    // string: a colour value "0xRRGGBB"
    COMP_PROP_LOCATION = 4, // string: a store path ("sdcard", "sdcard/dir")
};

// Function-map categories of the catalogue; 0 keeps a function out of the
// map.
enum fmap_category {
    FMAP_CAT_NONE = 0,
    FMAP_CAT_DISPLAY = 1,
    FMAP_CAT_IMAGE = 2,
    FMAP_CAT_ASSIST = 3,
    FMAP_CAT_GUIDES = 4,
    FMAP_CAT_SCOPES = 5,
};

// A solo member excludes every other member of its category; any other
// kind is treated as multi.
enum fmap_kind {
    FMAP_NONE = 0,
    FMAP_SOLO = 1,
    FMAP_MULTI = 2,
};

// A property value. BOOL and RANGE values are integers; SELECT, COLOR and
// LOCATION values are strings. A string handed to the controller stays the
// caller's; one handed out by the controller stays the controller's.
typedef struct comp_prop_val {
    int is_string;
    union {
        int integer;
        const char *string;
    };
} comp_prop_val_t;

// Constraints.
typedef struct comp_range {
    int min; // inclusive
    int max; // inclusive
} comp_range_t;

// Option flags: bit 0 only in development mode; bits 1, 2, 3 only on the
// OLED, SB, HB model (several bits: on each of them; none: every model).
#define COMP_OPTION_DEV_ONLY 0x1
#define COMP_OPTION_OLED 0x2
#define COMP_OPTION_SB 0x4
#define COMP_OPTION_HB 0x8

typedef struct comp_select_option {
    const char *key; // the stored value
    const char *label;
    int flags;
} comp_select_option_t;

typedef struct comp_select {
    int source; // 0: the option list below (the only source there is)
    const comp_select_option_t *options;
    int count;
} comp_select_t;

typedef struct comp_color_option {
    const char *value; // the stored value, "0xRRGGBB"
    const char *label;
    uint32_t argb; // swatch colour
} comp_color_option_t;

typedef struct comp_color {
    const comp_color_option_t *options;
    int count;
} comp_color_t;

typedef struct comp_location_option {
    const char *key; // storage name, the first component of a stored value
    const char *label;
    const char *root;       // directory of the storage
    int max_depth;          // folder levels below the root a browser may descend
    int (*available)(void); // NULL: always offered
} comp_location_option_t;

typedef struct comp_location {
    const comp_location_option_t *options;
    int count;
    int folder_only;               // 1: a folder is picked; 0: a file
    const char *const *extensions; // NULL-terminated; NULL for folders
} comp_location_t;

typedef struct comp_prop {
    const char *name;
    enum comp_prop_type type;
    const char *label;      // "" for the single property shown as one control
    const void *constraint; // per type; NULL for BOOL
    const char *config_key;
    int (*handler)(const comp_prop_val_t *value); // NULL: only stored
} comp_prop_t;

typedef struct comp_action {
    const char *name;
    const char *label;
    int (*handler)(void);
} comp_action_t;

typedef struct comp_info {
    const char *name;
    int (*handler)(void *buffer, int length);
} comp_info_t;

typedef struct comp_func_item {
    enum comp_item_kind kind;
    union {
        const comp_prop_t *prop;     // COMP_ITEM_PROP
        const comp_action_t *action; // COMP_ITEM_ACTION
    };
} comp_func_item_t;

typedef struct comp_func {
    const char *name;
    const char *label;
    const char *long_label;  // NULL when none
    const char *short_label; // NULL when none
    int fmap_category;       // enum fmap_category
    int fmap_kind;           // enum fmap_kind
    int toggleable;          // 1: the function has an on/off value
    const char *onoff_key;   // NULL when not toggleable
    const comp_func_item_t *items;
    int item_count;
    int (*onoff_handler)(int on); // NULL: switching only stores the value
} comp_func_t;

// The catalogue root.
typedef struct compctrl_def {
    const comp_prop_t *const *props; // global properties
    int prop_count;
    const comp_action_t *const *actions; // standalone actions
    int action_count;
    const comp_info_t *const *infos;
    int info_count;
    const comp_func_t *const *funcs;
    int func_count;
} compctrl_def_t;

// The four dispatchers the controller applies changes through.
typedef struct compctrl_handlers {
    // 1: the handler dealt with the change itself and nothing is stored;
    // below 0: failure; anything else: applied.
    int (*set_prop)(const comp_prop_t *prop, const comp_prop_val_t *value);
    int (*set_func)(const comp_func_t *func, int on); // below 0: failure
    int (*exec_action)(const comp_action_t *action);  // below 0: failure
    int (*get_info)(const comp_info_t *info, void *buffer, int length);
} compctrl_handlers_t;

// Told of every change; either callback may be NULL. Owned by the caller,
// which keeps it alive while it is registered.
typedef struct compctrl_listener {
    void (*prop_changed)(const comp_prop_t *prop, const comp_prop_val_t *value, void *user);
    void (*func_changed)(const comp_func_t *func, void *user);
    void *user;
} compctrl_listener_t;

enum comp_func_state {
    COMP_FUNC_OFF = 0,
    COMP_FUNC_ON = 1,         // on, and enabled by the function map
    COMP_FUNC_SUPPRESSED = 2, // on, but the function map disables it
};
typedef enum comp_func_state comp_func_state;
