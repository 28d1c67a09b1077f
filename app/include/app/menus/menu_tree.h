// The static tree the main menu and the edit menu show: sections made by
// source providers, groups of sections, menu points, and the rows of
// component functions, properties, actions and containers below them. All
// records are static and read-only; the menus keep pointers to them.
#pragma once

#include "brenmar/unit/hw_types.h"

enum main_menu_entry_kind {
    MAIN_MENU_ENTRY_SOURCE = 0, // main_menu_source_def_t
    MAIN_MENU_ENTRY_GROUP = 1,  // main_menu_group_t
    MAIN_MENU_ENTRY_POINT = 2,  // main_menu_point_def_t
};

typedef struct main_menu_entry {
    int kind;
    const void *entry;
} main_menu_entry_t;

// A section whose options a registered source provider makes from `data`.
typedef struct main_menu_source_def {
    const char *provider_uid; // "tree", "looks"
    const void *data;         // tree_source_def_t, looks_source_def_t
} main_menu_source_def_t;

typedef struct main_menu_group {
    const char *title;
    const char *uid;
    const main_menu_entry_t *entries;
    int count;
} main_menu_group_t;

// A button that opens the registered controller `uid`.
typedef struct main_menu_point_def {
    const char *title;
    const char *uid;
} main_menu_point_def_t;

enum tree_row_kind {
    TREE_ROW_CONTAINER = 0, // target: tree_container_t
    TREE_ROW_COMPONENT = 1, // target: tree_component_ref_t
    TREE_ROW_MENUPOINT = 2, // target: a controller uid (const char *)
};

enum tree_row_flags {
    TREE_ROW_SB = 1 << 0, // the model bits: when any is set the row exists
    TREE_ROW_HB = 1 << 1, // only on the marked models
    TREE_ROW_OLED = 1 << 2,
    TREE_ROW_DEV = 1 << 3,         // only in development mode
    TREE_ROW_NEXT_COLUMN = 1 << 4, // starts the second column of its section
};

enum tree_component_type {
    TREE_COMPONENT_FUNC = 0,
    TREE_COMPONENT_PROP = 1,
    TREE_COMPONENT_ACTION = 2,
};

typedef struct tree_component_ref {
    int type;
    const char *name;
} tree_component_ref_t;

typedef struct tree_row {
    int kind;
    const void *target;
    int (*visible)(const struct tree_row *row); // NULL: always; 0 leaves the row out
    int flags;
} tree_row_t;

typedef struct tree_container {
    const char *label;
    const char *name;
    const tree_row_t *rows;
    int count;
} tree_container_t;

// The data of a "tree" source.
typedef struct tree_source_def {
    const char *title;
    const char *uid;
    const tree_row_t *rows;
    int count;
    const char *top_label_image; // or NULL
    const char *bottom_label_image;
} tree_source_def_t;

// The data of a "looks" source.
typedef struct looks_source_def {
    const char *title; // NULL: the provider's own
    const char *uid;
    int primary; // 1: the screen look; 0: the output look
} looks_source_def_t;

// 1 when the row's flags let it exist on `model` (every model bit is
// ignored on HW_MODEL_UNKNOWN) and, for a development row, in `dev_mode`.
// The visibility predicate is not asked.
int tree_row_offered(const tree_row_t *row, enum hw_model model, int dev_mode);

// The row's target by kind, or NULL for a row of another kind.
const tree_container_t *tree_row_container(const tree_row_t *row);
const tree_component_ref_t *tree_row_component(const tree_row_t *row);
const char *tree_row_menu_point(const tree_row_t *row);
