// Listener registry: callbacks with user data and an optional category,
// notified by category in registration order, on the list type every
// module that tells of its changes keeps (`listeners`): a listener removed
// while others are told is not called. The registry does not own the
// listener records; each listening module creates and frees its own.
#pragma once

#include "app/base/listeners.h"

struct listener;
typedef void (*listener_fn)(void *user_data, void *data, struct listener *listener);

typedef struct listener {
    listener_fn callback;
    void *user_data;
    char *category; // owned copy, or NULL
} listener_t;

typedef listeners<listener_t *> listener_list_t;

listener_t *listener_new(listener_fn callback, void *user_data, const char *category);
void listener_free(listener_t *listener);
listener_list_t *listener_list_create(void);
void listener_list_destroy(listener_list_t *list);
void listener_list_add(listener_list_t *list, listener_t *listener);
// Logs "Couldn't find data item" when the listener is not registered.
void listener_list_remove(listener_list_t *list, listener_t *listener);
// NULL category: every listener; otherwise those whose category equals it.
// A callback may add or remove listeners, itself or another, during the
// walk: one added is told from the next walk on.
void listener_list_notify(listener_list_t *list, const char *category, void *data);
