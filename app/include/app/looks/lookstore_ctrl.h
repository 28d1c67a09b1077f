// The look-store registry: names every stored look and LUT by a look path,
// the uid of its store, a '/' and the path inside the store
// ("internal_created/Day/Warm.brm"; a bare uid names the store's root),
// forwards each operation to the store's record of operations, keeps the
// internal flash from filling up, loads looks and LUTs from any store and
// tells listeners when a store's content changed.
//
// The stores, in this order:
//     "default_log_correction"  the factory log-correction LUTs (read only)
//     "internal_created"        "/media/flash/looks/created"
//     "internal_copied"         "/media/flash/looks/copied" (files copied in)
//     "sdcard"                  "/media/sdcard"
//
// Look paths come from the user, the configuration, smart keys and files on
// the card, so the registry refuses, with a logged warning, a path inside a
// store that has an empty, "." or ".." component, begins with '/', holds a
// CR or LF, or does not fit 4095 characters. Such a path counts as unknown:
// -1, NULL or "unknown".
//
// Main thread only. Results are look_result codes where a look or a file is
// involved, else 0 or -1.
#pragma once

#include <cstddef>

#include "app/looks/look.h"
#include "brenmar/base/linked_list.h"

// Longest look path, and longest file-system path of a stored file, with
// the terminating NUL.
constexpr size_t kLookPathMax = 4096;

// One entry of a store's container; owned by the caller of get_nodes and
// freed with lookstore_ctrl_node_free.
typedef struct lookstore_node {
    int is_item;       // 0 container (folder), 1 file
    look_type type;    // LOOK_TYPE_UNKNOWN for containers
    char *name;        // the entry's name inside its container
    char *label;       // long display text
    char *short_label; // short display text (the label when none given)
} lookstore_node_t;

// A store. A NULL operation means the store does not support it. `path` is
// always the path inside the store, already checked by the registry.
typedef struct lookstore lookstore_t;
struct lookstore {
    char *uid;
    char *name;       // long display name
    char *short_name; // short display name
    // A new list of lookstore_node_t * in the container (never NULL).
    linked_list_t *(*get_nodes)(lookstore_t *store, const char *path);
    // 0, or -1 with *error set to errno.
    int (*create_container)(lookstore_t *store, const char *path, int *error);
    int (*save_look)(lookstore_t *store, const look_t *look, const char *path);
    int (*save_look_as_lut)(lookstore_t *store, const look_t *look, const char *path, int format);
    // Copies a file of the unit in; 0 or below.
    int (*save_from_fs_path)(lookstore_t *store, const char *fs_path, const char *path);
    // 0 or -1.
    int (*delete_node)(lookstore_t *store, const char *path);
    // The file-system path of a node in `buffer`: 0, or -1 when the store
    // holds no such node or the path does not fit `size`.
    int (*get_fs_path)(lookstore_t *store, const char *path, char *buffer, size_t size);
    // Frees the private data, the strings and the record.
    void (*free)(lookstore_t *store);
    void *priv;
};

typedef void (*lookstore_listener_fn)(void *user);

// Creates the flash folders, the four stores, the SD-card mount listener,
// then moves LUTs stored by older firmware into "internal_copied". 0.
int lookstore_ctrl_init(void);
// Frees the stores and listeners; nothing when not initialised.
void lookstore_ctrl_uninit(void);

// Listeners of one store (`uid`) or, with NULL, of every store; told in
// registration order after each successful change.
void lookstore_ctrl_add_listener(const char *uid, lookstore_listener_fn callback, void *user);
void lookstore_ctrl_remove_listener(lookstore_listener_fn callback);
// Removes the listener of exactly this callback and user: for a module that
// registers one callback for several objects, where removing the first
// with that callback could take another object's listener instead.
void lookstore_ctrl_remove_listener_user(lookstore_listener_fn callback, void *user);
void lookstore_ctrl_notify(const char *uid);

// 1 when `look_path` is one the registry accepts (see above), else 0.
int lookstore_ctrl_path_valid(const char *look_path);

// The container's entries (containers first, then items, each group by
// label ignoring case); NULL for an unknown store or a refused path.
linked_list_t *lookstore_ctrl_get_nodes(const char *look_path);
// Frees a list from lookstore_ctrl_get_nodes with its nodes.
void lookstore_ctrl_free_nodes(linked_list_t *nodes);
// The entry named by the path's last component, or NULL.
lookstore_node_t *lookstore_ctrl_find_node(const char *look_path);
int lookstore_ctrl_node_exists(const char *look_path);
// 1 for an existing node, or for a bare known uid whose folder is there:
// the card's store ("sdcard") has none while no card is mounted.
int lookstore_ctrl_path_exists(const char *look_path);
// 1 when `uid` names a registered store, whether its medium is in or not.
int lookstore_ctrl_store_known(const char *uid);
int lookstore_ctrl_store_can_copy(const char *uid);
int lookstore_ctrl_store_can_delete(const char *uid);
int lookstore_ctrl_store_can_create_container(const char *uid);

// Display texts, at most `length` - 1 characters, always terminated:
// a bare uid gives the store's name (long) or short name; otherwise the
// last component, without its extension in the short form.
void lookstore_ctrl_get_display_name(const char *look_path, int long_form, char *buffer, size_t length);
// The store's name or short name, then " / " and each component (without
// extensions in the short form): "KT9 / Day / Warm".
void lookstore_ctrl_get_display_path(const char *look_path, int long_form, char *buffer, size_t length);

// The version field of a native look file; -1 with *result -1 for an
// unknown store.
int lookstore_ctrl_get_look_version(const char *look_path, int *result);
// The part of `look_path` before its first '/' into `buffer` (empty when
// it does not fit).
void lookstore_ctrl_path_store_uid(const char *look_path, char *buffer, size_t size);

// A store record with copies of the names (`short_name` NULL uses `name`)
// and no operations, for the store kinds; NULL when out of memory.
// lookstore_ctrl_store_free frees the names and the record, not `priv`.
lookstore_t *lookstore_ctrl_store_new(const char *uid, const char *name, const char *short_name);
void lookstore_ctrl_store_free(lookstore_t *store);

lookstore_node_t *lookstore_ctrl_node_new(int is_item, look_type type, const char *name, const char *label,
                                          const char *short_label);
void lookstore_ctrl_node_free(lookstore_node_t *node);

// Converts a LUT reference of older firmware (collection type, collection
// uid, LUT uid) into a look path in `buffer`:
//     "local", collection "log_correction": "default_log_correction/<file name of the LUT uid>"
//     "local_stored":                       "internal_copied/<LUT uid after its first ':'>"
//     "external":                           "sdcard/<LUT uid>"
// 0, or -1 (logged) for any other reference, a "local_stored" uid without
// ':' or a path that does not fit `size`.
int lookstore_lutstore_path_conv(const char *collection_type, const char *collection_uid, const char *lut_uid,
                                 char *buffer, size_t size);

// Loads a stored file as a look: a text LUT becomes a look of one LUT node
// (type LOOK_TYPE_LUT, result 0); anything else is read as a native look
// (type LOOK_TYPE_LOOK, result 0 or 1 for unsupported parts). NULL with the
// reader's result on failure, -1 for an unknown store or refused path. The
// caller owns the look.
look_t *lookstore_ctrl_load_look(const char *look_path, look_type *type, int *result);
// Loads a stored file as one LUT (a native look sampled at 33 points); the
// caller owns the reference.
lut_t *lookstore_ctrl_load_lut(const char *look_path, int *result);

// Changes; each success tells the target store's listeners. Saving or
// copying into the internal stores is refused with -2 when 10 MiB or less
// of the flash is left for the user.
int lookstore_ctrl_save_look(const look_t *look, const char *look_path);
int lookstore_ctrl_save_look_as_lut(const look_t *look, const char *look_path, int format);
int lookstore_ctrl_copy_node(const char *source_look_path, const char *target_look_path);
int lookstore_ctrl_copy_from_fs_path(const char *fs_path, const char *target_look_path);
int lookstore_ctrl_create_container(const char *look_path, int *error);
int lookstore_ctrl_delete_node(const char *look_path);
// Factory reset: deletes every file at the store's root (folders stay).
void lookstore_ctrl_clear_data(const char *uid);
