// The function map: solo and multi members of each category, and which of
// them are enabled.
#include "app/features/fmap.h"

#include <new>
#include <vector>

#include "app/features/compctrl.h"
#include "brenmar/base/log.h"
#include "compctrl_internal.h"

using compctrl_internal::set_map_enabled;

namespace
{

// Head of the category list; each new category is pushed on the front, and the list and everything
// it holds is freed only by fmap_uninit.
fmap_category_t *categories = nullptr;
// Set by the first fmap_apply so that later calls first drive every mapped function off;
// fmap_uninit clears it, so the next apply acts like the first.
bool applied = false;

fmap_category_t *find_category(int category)
{
    for (fmap_category_t *c = categories; c; c = c->next)
        if (c->category == category)
            return c;
    return nullptr;
}

// Matches by pointer identity, solo list first, then multi; a function in neither gives null.
fmap_entry_t *find_entry(const fmap_category_t *c, const comp_func_t *func)
{
    for (fmap_entry_t *e = c->solo; e; e = e->next)
        if (e->func == func)
            return e;
    for (fmap_entry_t *e = c->multi; e; e = e->next)
        if (e->func == func)
            return e;
    return nullptr;
}

// Counts as on only when the controller's read returns 0 and the stored value is nonzero, so a
// failed read is treated as off.
bool stored_on(const comp_func_t *func)
{
    int on = 0;
    return compctrl_get_func_onoff_value(func, &on) == 0 && on;
}

// The entries of a list whose enabled flag is `enabled`, taken before any
// handler runs.
std::vector<const comp_func_t *> with_flag(const fmap_entry_t *list, int enabled)
{
    std::vector<const comp_func_t *> out;
    for (const fmap_entry_t *e = list; e; e = e->next)
        if (e->enabled == enabled)
            out.push_back(e->func);
    return out;
}

void recompute(const std::vector<const comp_func_t *> &funcs)
{
    for (const comp_func_t *f : funcs)
        compctrl_update_for_func_onoff_state(f, 0);
}

// An empty list logs a single placeholder line rather than nothing.
void dump_list(const fmap_entry_t *list)
{
    if (!list)
        LOGMSG(LOG_dbg, "  no entries\n");
    for (const fmap_entry_t *e = list; e; e = e->next)
        LOGMSG(LOG_dbg, "  %s:%s\n", e->func->name, e->enabled ? "enabled" : "disabled");
}

void free_list(fmap_entry_t *list)
{
    while (list) {
        fmap_entry_t *next = list->next;
        delete list;
        list = next;
    }
}

} // namespace

// Anything whose kind is not FMAP_SOLO goes to the multi list. Adding the same function twice
// returns its existing entry. Null is returned for a null function or a failed allocation, and in
// the second case a newly made category stays in the list.
fmap_entry_t *fmap_add_func(const comp_func_t *func)
{
    if (!func)
        return nullptr;
    fmap_category_t *c = find_category(func->fmap_category);
    if (!c) {
        c = new (std::nothrow) fmap_category_t{func->fmap_category, nullptr, nullptr, categories};
        if (!c)
            return nullptr;
        categories = c;
    }
    fmap_entry_t **list = func->fmap_kind == FMAP_SOLO ? &c->solo : &c->multi;
    for (fmap_entry_t *e = *list; e; e = e->next)
        if (e->func == func)
            return e;
    // New entries start disabled and go at the head, so each list runs newest first.
    auto *e = new (std::nothrow) fmap_entry_t{func, c, 0, *list};
    if (!e)
        return nullptr;
    *list = e;
    return e;
}

// Gives -1 both for a null function and for one that was never added; otherwise the entry's 0 or
// 1.
int fmap_get_enabled(const comp_func_t *func)
{
    if (!func)
        return -1;
    const fmap_category_t *c = find_category(func->fmap_category);
    const fmap_entry_t *e = c ? find_entry(c, func) : nullptr;
    return e ? e->enabled : -1;
}

void fmap_apply(void)
{
    if (applied) {
        // The configuration was replaced: drive every mapped function off
        // before the new values decide again.
        for (fmap_category_t *c = categories; c; c = c->next) {
            for (fmap_entry_t *e = c->solo; e; e = e->next) {
                set_map_enabled(e, 0);
                compctrl_update_for_func_onoff_state(e->func, 0);
            }
            for (fmap_entry_t *e = c->multi; e; e = e->next) {
                set_map_enabled(e, 0);
                compctrl_update_for_func_onoff_state(e->func, 0);
            }
        }
    }
    for (fmap_category_t *c = categories; c; c = c->next) {
        // The last solo that is on, in list order, wins: the one first in
        // catalogue order.
        bool solo_on = false;
        // Each solo that is stored on resets every solo flag so that only it is set, and a later
        // one overwrites an earlier one. With solos A, B, C in list order and A and C stored on, A
        // is set first, then C is set and A cleared. If no solo is stored on, the solo flags are
        // left as they were.
        for (fmap_entry_t *e = c->solo; e; e = e->next) {
            if (!stored_on(e->func))
                continue;
            solo_on = true;
            for (fmap_entry_t *o = c->solo; o; o = o->next)
                set_map_enabled(o, o == e ? 1 : 0);
        }
        // Multis are enabled only when no solo won.
        for (fmap_entry_t *e = c->multi; e; e = e->next)
            set_map_enabled(e, solo_on ? 0 : 1);
        // Only entries both enabled and stored on are recomputed here; the reset pass above
        // already recomputed every function once after setting it off.
        std::vector<const comp_func_t *> on;
        for (fmap_entry_t *e = c->solo; e; e = e->next)
            if (e->enabled && stored_on(e->func))
                on.push_back(e->func);
        for (fmap_entry_t *e = c->multi; e; e = e->next)
            if (e->enabled && stored_on(e->func))
                on.push_back(e->func);
        recompute(on);
    }
    applied = true;
}

// Only on == 1 for a solo picks that solo: it becomes the only enabled entry and every multi is
// disabled. Any other value, or a multi function, disables all solos and enables all multis. A
// function whose category is not mapped is ignored after the log line.
void fmap_modify(const comp_func_t *func, int on)
{
    if (!func)
        return;
    LOGMSG(LOG_dbg, "fmap: modify(%s,%d)\n", func->name, on);
    fmap_category_t *c = find_category(func->fmap_category);
    if (!c)
        return;
    if (on == 1 && func->fmap_kind == FMAP_SOLO) {
        LOGMSG(LOG_dbg, "fmap: modify: enable solo fn\n");
        for (fmap_entry_t *e = c->solo; e; e = e->next)
            set_map_enabled(e, e->func == func ? 1 : 0);
        for (fmap_entry_t *e = c->multi; e; e = e->next)
            set_map_enabled(e, 0);
    } else {
        LOGMSG(LOG_dbg, "fmap: modify: enable multis\n");
        for (fmap_entry_t *e = c->solo; e; e = e->next)
            set_map_enabled(e, 0);
        for (fmap_entry_t *e = c->multi; e; e = e->next)
            set_map_enabled(e, 1);
    }
    // Stores off for the other solos, so a later fmap_apply reads at most this solo as on through
    // stored_on.
    for (fmap_entry_t *e = c->solo; e; e = e->next)
        if (e->func != func)
            compctrl_set_func_onoff_value(e->func, 0);
    // Who loses its place goes off before who gains it comes on.
    const auto solo_off = with_flag(c->solo, 0), solo_on = with_flag(c->solo, 1);
    const auto multi_off = with_flag(c->multi, 0), multi_on = with_flag(c->multi, 1);
    // For a multi enabled while solo S was set, the order runs S's recompute first, then the
    // multis.
    recompute(solo_off);
    recompute(solo_on);
    recompute(multi_off);
    recompute(multi_on);
    fmap_dump_class(c);
}

// A null category is logged as an error and nothing else is printed.
void fmap_dump_class(const fmap_category_t *category)
{
    if (!category) {
        LOGMSG(LOG_err, "fmap: trying to dump NULL class!\n");
        return;
    }
    LOGMSG(LOG_dbg, "fmap: category %d multi:\n", category->category);
    dump_list(category->multi);
    LOGMSG(LOG_dbg, "fmap: category %d solo:\n", category->category);
    dump_list(category->solo);
}

void fmap_dump(void)
{
    LOGMSG(LOG_dbg, "fmap: dumping function map\n");
    for (const fmap_category_t *c = categories; c; c = c->next)
        fmap_dump_class(c);
    LOGMSG(LOG_dbg, "fmap: end of function map\n");
}

// Each category's solo and multi entries are freed before the category itself.
void fmap_uninit(void)
{
    while (categories) {
        fmap_category_t *next = categories->next;
        free_list(categories->solo);
        free_list(categories->multi);
        delete categories;
        categories = next;
    }
    applied = false;
}
