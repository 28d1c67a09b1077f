// Listener registry: callbacks with user data and an optional category,
// notified by category in registration order. The registry does not own
// the listener records; each listening module creates and frees its own.
#pragma once

#include "brenmar/base/linked_list.h"

struct listener;
typedef void (*listener_fn)(void *user_data, void *data, struct listener *listener);

typedef struct listener {
    listener_fn callback;
    void *user_data;
    char *category; // owned copy, or NULL
} listener_t;

typedef struct listener_list {
    linked_list_t *list; // of listener_t*
} listener_list_t;

listener_t *listener_new(listener_fn callback, void *user_data, const char *category);
void listener_free(listener_t *listener);
listener_list_t *listener_list_create(void);
void listener_list_destroy(listener_list_t *list);
void listener_list_add(listener_list_t *list, listener_t *listener);
void listener_list_remove(listener_list_t *list, listener_t *listener);
// NULL category: every listener; otherwise those whose category equals it.
// A callback may remove itself or another listener during the walk.
void listener_list_notify(listener_list_t *list, const char *category, void *data);
