/*
 * C entry points for listener records and listener lists. A record holds a callback, its user data
 * and an optional category, which is copied. The list functions pass their work to
 * listener_list_t, and notify filters listeners by category.
 */
#include "app/base/listener.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "brenmar/base/log.h"

listener_t *listener_new(listener_fn callback, void *user_data, const char *category)
{
    // calloc leaves category null when none is given, and listener_free frees that null safely.
    auto *l = static_cast<listener_t *>(calloc(1, sizeof(listener_t)));
    if (!l)
        return nullptr;
    l->callback = callback;
    l->user_data = user_data;
    if (category) {
        l->category = strdup(category);
        if (!l->category) {
            free(l);
            return nullptr;
        }
    }
    return l;
}

void listener_free(listener_t *listener)
{
    if (!listener)
        return;
    free(listener->category);
    free(listener);
}

listener_list_t *listener_list_create(void) { return new (std::nothrow) listener_list_t; }

void listener_list_destroy(listener_list_t *list) { delete list; }

void listener_list_add(listener_list_t *list, listener_t *listener) { list->add(listener); }

void listener_list_remove(listener_list_t *list, listener_t *listener)
{
    // Removing a listener that is not in the list only logs.
    if (!list->remove(listener))
        LOGMSG(LOG_err, "Couldn't find data item '%p'\n", static_cast<void *>(listener));
}

void listener_list_notify(listener_list_t *list, const char *category, void *data)
{
    list->notify([&](listener_t *l) {
        // A null category reaches every listener. Otherwise only listeners with an equal category
        // are called, so an uncategorised listener hears only null-category notifications.
        if (!category || (l->category && strcmp(l->category, category) == 0))
            l->callback(l->user_data, data, l);
    });
}
