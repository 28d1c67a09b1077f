/*
 * Provides the shared behaviour of menu items: creation with default alpha and navigation on,
 * switching between navigating and editing, routing events, and refreshing and freeing through the
 * item's kind table. Each item kind supplies hooks in that table. menu_item_release_event and
 * menu_item_find_shown are helpers for those kinds and for the code that walks item lists.
 */
#include "app/menu/menu_item.h"

#include "brenmar/base/log.h"

menu_item_t *menu_item_new(void)
{
    // Returns null when allocation fails instead of throwing.
    auto *item = new (std::nothrow) menu_item_t{};
    if (item) {
        item->alpha = 255;
        item->navigating = 1;
    }
    return item;
}

void menu_item_set_editing(menu_item_t *item, int on)
{
    if (!item || !item->editable)
        return;
    item->editing = on ? 1 : 0;
    // Navigating and editing are kept opposite, so scrolls go to navigation or to the kind's value
    // editing, never to both.
    item->navigating = !item->editing;
    if (item->kind && item->kind->set_editing)
        item->kind->set_editing(item, item->editing);
}

int menu_item_handle_event(menu_item_t *item, const struct event *e)
{
    if (!item || !e)
        return 0;
    if (item->navigating) {
        if (e->type == EVENT_SCROLL_LEFT && item->navigate_previous) {
            item->navigate_previous(item, e);
            return 1;
        }
        if (e->type == EVENT_SCROLL_RIGHT && item->navigate_next) {
            item->navigate_next(item, e);
            return 1;
        }
    }
    // An editable item toggles editing on release here, so its kind's handle_event never sees a
    // release.
    if (e->type == EVENT_RELEASE && item->editable) {
        menu_item_set_editing(item, !item->editing);
        return 1;
    }
    if (item->kind && item->kind->handle_event)
        return item->kind->handle_event(item, e);
    return 0;
}

void menu_item_refresh(menu_item_t *item)
{
    if (item && item->kind && item->kind->refresh)
        item->kind->refresh(item);
}

int menu_item_find_shown(menu_item_t *const *items, int count, int from, int step, bool wrap)
{
    if (!items || count <= 0 || (step != 1 && step != -1))
        return -1;
    // An out-of-range from starts just before the first item or just after the last, so the first
    // step lands on an end.
    int i = from >= 0 && from < count ? from : (step > 0 ? -1 : count);
    // At most one full round, so a list with nothing shown ends the search.
    for (int n = 0; n < count; ++n) {
        i += step;
        // With count 4, from 3 and step 1, i becomes 4 and wraps to 0. Without wrap the search
        // returns -1.
        if (i < 0 || i >= count) {
            if (!wrap)
                return -1;
            i = i < 0 ? count - 1 : 0;
        }
        // Null entries count as not shown. With wrap on and a valid from, the last candidate
        // checked is from itself.
        if (items[i] && items[i]->shown)
            return i;
    }
    return -1;
}

void menu_item_free(menu_item_t *item)
{
    if (!item)
        return;
    // The kind frees its private data first, then the widget is deleted, then the item.
    if (item->kind && item->kind->free)
        item->kind->free(item);
    if (item->widget)
        widget_delete(item->widget);
    delete item;
}

int menu_item_release_event(menu_item_t *item, const struct event *e, menu_item_event_fn pressed, const char *refusal)
{
    if (e->type != EVENT_RELEASE) {
        if (refusal)
            LOGMSG(LOG_dbg, "%s", refusal);
        return 0;
    }
    if (pressed)
        pressed(item, e);
    // A release counts as handled even when no pressed callback is set.
    return 1;
}
