// The configuration controller: owns the one configuration tree of
// kt9_app, serialises every access to it with a mutex, loads the
// configuration file at start and keeps it up to date from a background
// store thread, so that callers only set values and never write files.
//
// File layout:
//     !config.format_version: v2
//     !config.user_tag: <tag of the settings schema>
//     <one line per setting, as the tree writes it>
// Files without the "v2" header are read as the old flat format when an
// old-format table is registered.
//
// Any thread may call the getters and setters. Setters mark the
// configuration dirty, also when the key does not exist (keys are created
// only by the defaults, by loading a file and by the add calls); the store
// thread then writes the file at most once every 2 s, through "<path>.tmp",
// fsync and rename, so a power loss leaves the old or the new file.
//
// Every call but config_ctrl_init, config_ctrl_set_user_tag_handler and
// config_strlist_contains logs "not initialized" and fails (-1, NULL, no
// value) when the controller is not initialised.
//
// No call hands out a pointer into the tree or the user tag: the getters
// give copies, so that another thread's set, load or reset never frees
// what a caller still reads.
#pragma once

#include <optional>
#include <string>

#include "app/config/config.h"
#include "app/config/config_v1.h"

// Gets the user tag of a loaded current-format file that differs from the
// current one; 0 when it has dealt with the difference.
typedef int (*config_user_tag_handler)(const char *loaded_tag);

// 0, or -1 when out of memory or already initialised.
int config_ctrl_init(const char *local_path);
// Stops the store thread, which first writes a pending change, and frees
// everything. Nothing when not initialised.
void config_ctrl_uninit(void);

int config_ctrl_set_user_tag(const char *tag);
// A copy of the current user tag; none when not initialised.
std::optional<std::string> config_ctrl_get_user_tag(void);
void config_ctrl_set_user_tag_handler(config_user_tag_handler handler);
// Registers the old-format item table and the function that moves its
// values into the tree after an old-format file was read. -1 on a second
// call or a bad table.
int config_ctrl_init_v1(const config_v1_item_t *items, int count, void (*apply)(void));

int config_ctrl_add_defaults(const config_default_t *rows, int count);
// The keys of settings this unit does not offer (functions its model lacks).
// Every load leaves them at their defaults, or absent when they have none,
// whatever the file holds, so that a profile of another model switches on
// nothing this unit has no control for. Replaces an earlier list; 0 or -1.
int config_ctrl_set_unoffered(const char *const *keys, int count);
// Rebuilds the tree from the defaults; a non-zero `store` marks it dirty.
int config_ctrl_restore_defaults(int store);
// Sets one key back to its default (stored like any change): 0, or -1 when
// it has none.
int config_ctrl_restore_default(const char *path);

// Loads the local file over the tree (a missing or bad file leaves the
// tree as it is) and starts the store thread. A file that is there but does
// not load (damaged, too large, not a regular file) is first moved aside to
// "<path>.bad" (or ".bad.2" to ".bad.9" when taken), so that storing the
// defaults never overwrites it; when it cannot be moved the store thread is
// not started.
int config_ctrl_start(void);
// What config_ctrl_start did with a local file that did not load: 0 none
// (it loaded, or there was none), 1 kept aside under *kept (valid until
// the uninit), -1 left in place with the store off. *kept is NULL unless 1.
int config_ctrl_unreadable_kept(const char **kept);
// The errno of the store thread's last save of the local file when it
// failed (ENOSPC: the flash is full; it keeps trying every 2 s and logs the
// same failure again only at debug level), 0 once a save succeeds. Any
// thread.
int config_ctrl_store_error(void);
// The local file's path as given to config_ctrl_init.
const char *config_ctrl_local_path(void);
// Reloads the local file without starting the thread: the tree is built
// again from the defaults and the file's values go over it, so that it
// holds what a start would load from that file and nothing set since.
// 0, or -1 with the tree unchanged.
int config_ctrl_load_local(void);
// Loads a configuration file from any path (the SD-card profile) over the
// tree and marks the configuration dirty, so that the local file follows.
// Files over 1 MiB are refused. 0, or -1 with the tree unchanged.
int config_ctrl_load(const char *path);
// Writes the file now. 0, or -1 with the file at `path` as it was and
// errno telling why (ENOSPC: its medium is full).
int config_ctrl_save(const char *path);
// Non-zero starts the store thread, 0 stops it (after it wrote a pending
// change).
int config_ctrl_local_store_enable(int enable);

// -1 when the key is missing or not an int; -1 is a stored value too (zebra
// levels, range properties), so use config_ctrl_find_int where it matters.
int config_ctrl_get_int(const char *path);
// Tells a missing key from a stored value: 0 with *value set when an int is
// stored at `path`; -1 when the key is missing, holds another type (logged)
// or the controller is not initialised. *value is left alone on -1.
int config_ctrl_find_int(const char *path, int *value);
// A copy of the string stored at `path`; none when the key is missing,
// holds another type (logged) or the controller is not initialised. The
// copy is the caller's: a later set, load or reset leaves it as it was.
std::optional<std::string> config_ctrl_get_string(const char *path);
// The string stored at `path` as a C string, NULL when missing (or of
// another type, or not initialised). It is the calling thread's own copy,
// kept per key: valid until this thread reads the same key again after it
// changed (a read of an unchanged key gives the same pointer), or the
// thread ends. No other thread's set, load or reset touches it.
const char *config_ctrl_get_str(const char *path);

// The changes of one user action (a look load, a reset, a profile) made
// between these calls reach the file together: the store thread writes no
// tree in the middle of a group, only once the last one has ended (or when
// it is stopped, which writes what is pending). Groups nest; every begin
// needs its end.
void config_ctrl_group_begin(void);
void config_ctrl_group_end(void);

int config_ctrl_set_int(const char *path, int value);
// CR and LF in `value` are stored as blanks.
int config_ctrl_set_str(const char *path, const char *value);
int config_ctrl_remove(const char *path);
// No dirty mark: what is added is a default until it is set.
int config_ctrl_add_map(const char *parent, const char *name);
int config_ctrl_add_int(const char *parent, const char *name);
int config_ctrl_add_str(const char *parent, const char *name);

// 1 when `item` is one of the ";"-separated items of `list` (empty items
// do not count), else 0; 0 for a NULL argument.
int config_strlist_contains(const char *list, const char *item);

// A group of changes for the length of a scope.
struct config_ctrl_group {
    config_ctrl_group() { config_ctrl_group_begin(); }
    ~config_ctrl_group() { config_ctrl_group_end(); }
    config_ctrl_group(const config_ctrl_group &) = delete;
    config_ctrl_group &operator=(const config_ctrl_group &) = delete;
};
