// The configuration tree: every setting of kt9_app in memory, addressed by
// dotted paths ("opt.scope.waveform.style"), with its line-oriented text
// form and the registry of default rows the tree can be rebuilt from.
//
// No locking and no files here: the configuration controller owns the one
// tree of the process, serialises access to it and stores its text.
//
// Text form, one line per leaf in map order:
//     opt.backlight: 100
//     opt.false_color.style: 'arri'
//     a.b: [1, 'x']
// An empty map writes nothing. String values never hold a line end: CR and
// LF are replaced by a blank when a value is set; string items of arrays
// never hold ", " either (the blanks after a comma are dropped), so that
// everything written reads back the same.
#pragma once

#include <cstdint>
#include <string_view>

#include "brenmar/base/linked_list.h"

enum config_type {
    CONFIG_TYPE_MAP = 0,
    CONFIG_TYPE_INT = 1,
    CONFIG_TYPE_STR = 2,
    CONFIG_TYPE_ARRAY = 3,
};

typedef struct config_element {
    enum config_type type;
    union {
        linked_list_t *list; // map: config_entry_t *; array: config_element_t * (ints and strings)
        int32_t i;
        char *s; // owned; NULL until a value is set
    } value;
} config_element_t;

typedef struct config_entry {
    char *name;                // owned, without dots
    config_element_t *element; // owned
} config_entry_t;

// A default row in the caller's storage (static tables); the tree keeps
// only the pointer. The value is in the text syntax: 0, 'rec_709', [1, 'x'].
typedef struct config_default {
    const char *path;
    const char *value;
} config_default_t;

// Finds an entry of a map by its name without walking the map, so that
// loading a file stays linear in its lines however many keys share a map.
struct config_index;

typedef struct config {
    linked_list_t *root;        // config_entry_t *
    linked_list_t *defaults;    // const config_default_t *, in registration order
    struct config_index *index; // every map's entries; the lists keep the order
} config_t;

// NULL when out of memory.
config_t *config_create(void);
// Frees every element, the defaults list and the tree; never the rows.
void config_destroy(config_t *config);

// -1 when missing or not an int (the latter logged). -1 is also a valid
// value: use config_find_int where the difference matters.
int config_get_int(config_t *config, const char *path);
// 0 with *value set when an int is stored at `path`; -1 when nothing is
// stored there (silently) or the element is of another type (logged).
int config_find_int(config_t *config, const char *path, int *value);
// The stored string itself, valid until that element changes or goes;
// NULL when missing or not a string (the latter logged). A string element
// that never got a value also gives NULL.
const char *config_get_str(config_t *config, const char *path);
// The item list of an array (config_element_t *); NULL when missing or not
// an array (the latter logged).
linked_list_t *config_get_array(config_t *config, const char *path);
// The entry list of a map (config_entry_t *); NULL or "." is the root. NULL
// when missing or not a map, silently. Read it only: entries are added and
// removed through the calls below, which keep the index.
linked_list_t *config_get_map(config_t *config, const char *path);

// Change existing elements only: a missing path changes nothing, another
// type is logged. Strings are copied.
void config_set_int(config_t *config, const char *path, int value);
void config_set_str(config_t *config, const char *path, const char *value);

// Add an element (empty map, int 0, string without value, empty array) named
// `name` under the map at `parent` (NULL or "." is the root), creating the
// missing parent maps. An existing element of that name is kept as it is.
// A key no file could name back is refused and logged: an empty segment, a
// dot in `name`, more than 64 segments, a segment over 1023 or a whole path
// over 2047 characters.
void config_add_map(config_t *config, const char *parent, const char *name);
void config_add_int(config_t *config, const char *parent, const char *name);
void config_add_str(config_t *config, const char *parent, const char *name);
void config_add_array(config_t *config, const char *parent, const char *name);

void config_array_append_int(config_t *config, const char *path, int value);
void config_array_append_str(config_t *config, const char *path, const char *value);
// Unlinks `item` from the array; the caller frees it with
// config_element_free.
void config_array_remove(config_t *config, const char *path, config_element_t *item);
void config_array_clear(config_t *config, const char *path);
void config_element_free(config_element_t *element);

// Removes and frees the element and everything under it.
void config_remove(config_t *config, const char *path);

// Registers default rows in order; a row for a path already registered
// replaces that registration and moves to the end of the order.
void config_add_defaults(config_t *config, const config_default_t *rows, int count);
// Frees the whole tree and rebuilds it from the registered rows, in their
// order.
void config_restore_defaults(config_t *config);
// Sets the one element at `path` back to its registered row's value: 0, or
// -1 when no row names it.
int config_restore_default(config_t *config, const char *path);

// Applies configuration text line by line; a bad line (an invalid key
// among them) is logged and passed over, so this cannot fail as a whole.
void config_apply_str(config_t *config, const char *text);
// The whole tree as text, from malloc (the caller frees it); NULL when out
// of memory.
char *config_to_str(config_t *config);

// Reads a decimal integer the way the text form does: leading blanks and
// digits count, anything after them is ignored, no digits read as 0. -1
// when the number lies outside the 32-bit range, whatever the width of long.
int config_parse_int(const char *text, int *value);

// `text` without the white space (isspace) at both ends.
std::string_view config_trim(std::string_view text);

// The first line of `text`, without its line end; `*next` gets where the
// line after it starts (text.size() at the end). A line ends at LF, CR LF or
// CR alike (files saved on any system, classic Mac ones included), and
// at LF CR.
std::string_view config_first_line(std::string_view text, size_t *next);
