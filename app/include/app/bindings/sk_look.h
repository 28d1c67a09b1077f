// Smart-key settings: what each of the 24 smart keys is linked to and the
// values a key keeps of its own, all held in the configuration under "sk."
// (key n = index + 1):
//     sk.N.id         ""  |  "menu_<uid>"  |  "func_<name>"  |  "look"
//                     (an older "lut" is read as a look key, never written)
//     sk.N.details.*  a function key: one member per property of its
//                     function (int for bool and range, string otherwise);
//                     a look key: path, type, target, name, location_name;
//                     an older "lut" key: lut_uid, lut_name, lut_shortname,
//                     collection_type, collection_uid, collection_name,
//                     target ("primary" is the screen).
//
// The module has no state: every call reads or writes the configuration.
// Main thread only. Key indices run from 0 to 23; an index outside them is
// refused (-1, NULL or nothing done).
#pragma once

#include "app/bindings/smart_link.h"
#include "app/color/look_ctrl.h"
#include "app/features/comp_types.h"
#include "app/looks/look.h"
#include "app/menu/menu.h"

constexpr int kSmartKeyCount = 24;

// Links (smart_link_t, app/bindings/smart_link.h): a look link's folder is
// owned by whoever holds the link.

// 1 when both links name the same thing: the same menu point uid, the same
// function name, or the same target and folder. Empty links (and NULL)
// are never equal.
int smart_link_equal(const smart_link_t *a, const smart_link_t *b);
// Makes `dst` a copy of `src` (a look link's folder copied), freeing what
// `dst` held; NULL or an unknown type leaves `dst` empty.
void smart_link_set(smart_link_t *dst, const smart_link_t *src);
// Frees a look folder and empties the link.
void smart_link_clear(smart_link_t *link);

// The details of one look key; the three strings are owned.
typedef struct sk_look_info {
    char *path;
    int type;   // look_type
    int target; // look_target (2 for a name no slot accepts)
    char *name;
    char *location_name;
} sk_look_info_t;

// The key's own value of one property: 0, or -1 for a bad index or
// property.
int sk_details_prop_set(int index, const comp_prop_t *prop, const comp_prop_val_t *value);
// The key's own value of one property; a missing one is created from the
// property's current value. A string is this module's copy of the stored
// one, kept until a later read finds that element changed, or points into
// the controller; it stays theirs. 0, or -1 when the controller has no current
// value.
int sk_details_prop_get(int index, const comp_func_t *func, const comp_prop_t *prop, comp_prop_val_t *out);
// Sets every property of the function to the key's value, stopping at the
// first failure (earlier properties keep their new values). 0 or -1.
int sk_details_apply(int index, const comp_func_t *func);
// 1 when every property of the function has the key's value now (also for
// a function without properties), else 0.
int sk_details_match(int index, const comp_func_t *func);
void sk_details_clear(int index);
// Replaces the details by the current values of the function's properties:
// 1, or 0 when a value cannot be read (those before it are written).
int sk_details_store_func(int index, const comp_func_t *func);

// A new record with copies of the strings (NULL strings become ""); NULL
// when out of memory.
sk_look_info_t *sk_look_info_new(const char *path, int type, int target, const char *name, const char *location_name);
void sk_look_info_free(sk_look_info_t *info);
// Writes a look key's details (not its id). -1 for a bad index, a NULL
// record, or a path, name or location text holding CR or LF, which would
// not read back as written; 0.
int sk_look_info_set(int index, const sk_look_info_t *info);
// The look key's details in either form, or NULL (logged) when the key is
// not a look key, a detail is missing or the look path is one the look
// stores refuse. The caller frees the record.
sk_look_info_t *sk_look_info_get(int index);
sk_look_info_t *_sk_look_info_get(int index);
sk_look_info_t *_sk_look_info_lut_get(int index);
