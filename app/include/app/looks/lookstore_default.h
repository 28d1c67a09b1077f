// The read-only factory store of log-correction LUTs: its listing is a tree
// compiled into the program, its files lie under
// "/media/flash/looks/default/<root name>". Main thread only.
#pragma once

#include "app/looks/lookstore_ctrl.h"

typedef struct default_lookstore_node {
    int is_item;
    look_type type;
    const char *name;
    const char *label;
    const struct default_lookstore_node *children;
    int child_count;
} default_lookstore_node_t;

// The factory tree: "log_correction" with its six LUTs.
extern const default_lookstore_node_t default_lookstore_log_correction;

// A store over `root` (kept by pointer): uid "default_" and the root's
// name, names the root's label. NULL when out of memory.
lookstore_t *default_lookstore_new(const default_lookstore_node_t *root);
