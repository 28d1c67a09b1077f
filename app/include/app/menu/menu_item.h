// Menu items: one row of a menu list, its widget, and a kind that turns
// input into value changes and asks the owning menu, through the kind's
// record of callbacks (given with the kind's _set_ops call), for the value
// to show. The menu owns its items: it creates them with a kind's
// constructor, places and shows their widgets, decides which one has the
// focus, refreshes them when values may have changed, and frees them with
// menu_item_free.
//
// Kinds: range (menu_item_range.h), button, menubutton, color, select,
// selectsingle, onoff, pager, location. The range, color, selectsingle and
// pager kinds are editable: a release toggles their edit mode, in which
// scrolls reach the kind instead of moving the menu's focus.
//
// A callback may free its own item (a menu rebuilding its list) only when
// the kind calls nothing after it: the button, menubutton, select, onoff
// and location kinds' `pressed`/`selected`, and the range and color kinds'
// `value_updated`. The selectsingle and pager kinds read the value back
// after their callbacks, so a menu defers a rebuild there to the end of its
// handle_event. Main thread only.
#pragma once

#include <new>

#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

typedef struct menu_item menu_item_t;

// A kind's operations; a NULL slot: the kind does not do that.
typedef struct menu_item_kind {
    int (*handle_event)(menu_item_t *item, const struct event *e); // 1 handled, 0 not
    void (*refresh)(menu_item_t *item);
    void (*set_editing)(menu_item_t *item, int on);
    void (*free)(menu_item_t *item); // frees the private record
} menu_item_kind_t;

typedef void (*menu_item_event_fn)(menu_item_t *item, const struct event *e);

struct menu_item {
    int tag;    // the menu's own code for the row
    void *user; // the menu's own data; the menu frees it
    // Called for a scroll left / right while the item is navigating (not
    // editing); NULL: the kind gets the event.
    menu_item_event_fn navigate_previous;
    menu_item_event_fn navigate_next;
    widget_t *widget; // made by the kind's constructor, deleted with the item
    int x_offset;     // added by the menu to its column x
    int alpha;        // the row's own opacity factor, 255 when made
    int shown;        // set by the menu: the row is on the current page
    int editable;
    int editing;
    int navigating; // 1 while not editing
    void *priv;     // the kind's record
    const menu_item_kind_t *kind;
};

// A zeroed item with alpha 255 that navigates; NULL when out of memory.
// For the kinds' constructors.
menu_item_t *menu_item_new(void);
// Nothing for an item without an edit mode.
void menu_item_set_editing(menu_item_t *item, int on);
// The menus' one entry for an event aimed at the focused item: a scroll on
// a navigating item goes to its navigate callback, a release toggles the
// edit mode of an editable item, everything else goes to the kind. 1 when
// consumed, 0 when the menu may use the event.
int menu_item_handle_event(menu_item_t *item, const struct event *e);
void menu_item_refresh(menu_item_t *item);
// Navigation among the rows a menu shows: the index of the nearest item
// before (`step` -1) or after (`step` 1) `from` whose shown flag is set,
// going round the ends when `wrap`; -1 when there is none. `from` may be
// -1 (nothing focused yet).
int menu_item_find_shown(menu_item_t *const *items, int count, int from, int step, bool wrap);
// The kind's record, the widget and the item.
void menu_item_free(menu_item_t *item);

// For the kinds whose only input is a release: EVENT_RELEASE calls
// `pressed` (when set; nothing touches the item after it) and gives 1; any
// other event logs `refusal` at debug level (when set) and gives 0.
int menu_item_release_event(menu_item_t *item, const struct event *e, menu_item_event_fn pressed, const char *refusal);

// For the kinds: an item of `kind` around `widget` with a new private
// record in *priv whose `item` points back; NULL, with the widget deleted
// and nothing else left, when anything is missing.
template <typename Private>
menu_item_t *menu_item_make(const menu_item_kind_t *kind, widget_t *widget, int editable, Private **priv)
{
    auto *p = widget ? new (std::nothrow) Private{} : nullptr;
    menu_item_t *item = p ? menu_item_new() : nullptr;
    if (!item) {
        delete p;
        if (widget)
            widget_delete(widget);
        return nullptr;
    }
    p->item = item;
    item->kind = kind;
    item->priv = p;
    item->widget = widget;
    item->editable = editable;
    *priv = p;
    return item;
}

// The private record of an item of `kind`, or nullptr for another kind.
template <typename Private> Private *menu_item_private(menu_item_t *item, const menu_item_kind_t *kind)
{
    return item && item->kind == kind ? static_cast<Private *>(item->priv) : nullptr;
}

// The free slot of a kind whose record was made by menu_item_make.
template <typename Private> void menu_item_free_private(menu_item_t *item)
{
    delete static_cast<Private *>(item->priv);
    item->priv = nullptr;
}

// The kinds' _set_ops: the record's `ops` takes the menu's callbacks.
template <typename Private, typename Ops>
void menu_item_set_kind_ops(menu_item_t *item, const menu_item_kind_t *kind, Ops ops)
{
    if (Private *p = menu_item_private<Private>(item, kind))
        p->ops = ops;
}
