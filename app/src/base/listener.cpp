#include "app/base/listener.h"

#include <cstdlib>
#include <cstring>
#include <vector>

listener_t *listener_new(listener_fn callback, void *user_data, const char *category)
{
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

listener_list_t *listener_list_create(void)
{
    auto *l = static_cast<listener_list_t *>(calloc(1, sizeof(listener_list_t)));
    if (!l)
        return nullptr;
    l->list = linked_list_create();
    if (!l->list) {
        free(l);
        return nullptr;
    }
    return l;
}

void listener_list_destroy(listener_list_t *list)
{
    if (!list)
        return;
    linked_list_destroy(list->list);
    free(list);
}

void listener_list_add(listener_list_t *list, listener_t *listener) { linked_list_append(list->list, listener); }

void listener_list_remove(listener_list_t *list, listener_t *listener)
{
    linked_list_remove_data(list->list, listener);
}

void listener_list_notify(listener_list_t *list, const char *category, void *data)
{
    // Callbacks may unregister (and free) themselves or others, so walk a
    // snapshot and call only those still registered when their turn comes.
    std::vector<listener_t *> snapshot;
    for (linked_node_t *n = list->list->head; n; n = n->next)
        snapshot.push_back(static_cast<listener_t *>(n->data));
    for (listener_t *l : snapshot) {
        if (!linked_list_find_data(list->list, l))
            continue;
        if (category && (!l->category || strcmp(l->category, category) != 0))
            continue;
        l->callback(l->user_data, data, l);
    }
}
