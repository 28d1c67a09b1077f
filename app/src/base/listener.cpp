#include "app/base/listener.h"

#include <algorithm>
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
    // The walk goes along the list as it is at each step: a listener added
    // by a callback is reached at the end, as in a plain walk. Callbacks may
    // also unregister (and free) themselves or others, so each step starts
    // again from the head and takes the first listener not yet visited,
    // rather than follow a node that may be gone.
    std::vector<listener_t *> visited;
    for (;;) {
        listener_t *l = nullptr;
        for (linked_node_t *n = list->list->head; n && !l; n = n->next) {
            auto *candidate = static_cast<listener_t *>(n->data);
            if (std::find(visited.begin(), visited.end(), candidate) == visited.end())
                l = candidate;
        }
        if (!l)
            return;
        visited.push_back(l);
        if (category && (!l->category || strcmp(l->category, category) != 0))
            continue;
        l->callback(l->user_data, data, l);
    }
}
