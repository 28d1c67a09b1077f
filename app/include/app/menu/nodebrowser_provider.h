// Node providers: the sources of containers (folders) and items (files)
// that the node browser (nodebrowse_menu.h) and the save dialog
// (save_menu.h) list. A browser path is the provider's name, '/', then a
// path within the provider ("sdcard/Day/Warm.cube"). Two kinds exist: a
// directory tree of the unit (nodebrowser_provider_fs.h) and one look store
// (nodebrowser_provider_lookstore.h).
//
// The menu that opens the browser creates its providers, hands them out
// through its request's get_provider and frees them with the kind's free
// call. Main thread only.
#pragma once

#include "brenmar/base/linked_list.h"

// One entry of a listing. Made by nodebrowser_node_new, freed with
// nodebrowser_node_free (the record and both strings).
typedef struct nodebrowser_node {
    int container;      // 1 folder, 0 item
    char *name;         // the entry's name within its container
    char *display_name; // what the browser shows, or NULL: the name
} nodebrowser_node_t;

typedef struct nodebrowser_provider nodebrowser_provider_t;
struct nodebrowser_provider {
    char *label; // what the browser shows for the provider (owned)
    char *name;  // the first element of every browser path (owned)
    // A new list of new nodebrowser_node_t records (the caller frees them
    // with nodebrowser_nodes_free), or NULL when the path does not exist or
    // cannot be read. `path` is within the provider: "" or "/" is its root,
    // a leading '/' is ignored.
    linked_list_t *(*get_nodes)(nodebrowser_provider_t *provider, const char *path);
    // Creates the container `path` (within the provider): 0, or -1 with an
    // errno value in *error. NULL: the provider is read-only.
    int (*create_container)(nodebrowser_provider_t *provider, const char *path, int *error);
    void *priv; // the kind's record
};

// Copies both strings; NULL when out of memory or without a name.
nodebrowser_node_t *nodebrowser_node_new(int container, const char *name, const char *display_name);
nodebrowser_node_t *nodebrowser_node_copy(const nodebrowser_node_t *node);
void nodebrowser_node_free(nodebrowser_node_t *node);
// A list from get_nodes with every node in it; NULL is ignored.
void nodebrowser_nodes_free(linked_list_t *nodes);
// What the browser shows for a node: its display name, else its name.
const char *nodebrowser_node_label(const nodebrowser_node_t *node);

// For the kinds: a zeroed provider with copies of `label` and `name`, and
// its release (the strings and the record, not `priv`).
nodebrowser_provider_t *nodebrowser_provider_alloc(const char *label, const char *name);
void nodebrowser_provider_release(nodebrowser_provider_t *provider);
