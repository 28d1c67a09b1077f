// The function map: keeps features that cannot be shown together from being
// active at once. Every toggleable function of a map category is a *solo*
// member, which excludes every other member of its category, or a *multi*
// member, which can be on with the other multis but gives way to a solo.
// The map decides which members are enabled; the component controller
// combines that with the user's on/off value into the function's state. It
// changes the stored values of solos that another switch pushes aside,
// never those of multis: a suppressed multi comes back by itself.
//
// Categories and their member lists are prepended as functions are added,
// so with the catalogue added in order every list runs in reverse
// catalogue order; that order decides ties and the order of handler calls.
//
// Main thread only, inside the component controller's calls; the enabled
// flags change under the controller's model lock, for its dump, which any
// thread may ask for.
#pragma once

#include "app/features/comp_types.h"

struct fmap_category_t;

typedef struct fmap_entry_t {
    const comp_func_t *func;
    struct fmap_category_t *category;
    int enabled; // 0 or 1
    struct fmap_entry_t *next;
} fmap_entry_t;

typedef struct fmap_category_t {
    int category;
    fmap_entry_t *solo;
    fmap_entry_t *multi;
    struct fmap_category_t *next;
} fmap_category_t;

// The entry of `func` (the existing one when it was added before), or NULL
// when out of memory.
fmap_entry_t *fmap_add_func(const comp_func_t *func);
// 1 or 0; -1 when the function is not in the map.
int fmap_get_enabled(const comp_func_t *func);
// Applies the map to the stored values: at start-up, and again (first
// driving every mapped function off) after the configuration was replaced.
void fmap_apply(void);
// After the user switched `func` (its new value is stored already).
void fmap_modify(const comp_func_t *func, int on);
// Debug logging of one category or of the whole map.
void fmap_dump_class(const fmap_category_t *category);
void fmap_dump(void);
// Frees the map so that a new controller starts from an empty, unapplied
// one (the controller's uninit calls it).
void fmap_uninit(void);
