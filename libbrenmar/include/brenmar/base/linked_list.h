// The one container of the system: a doubly linked list of untyped
// pointers. The list owns its nodes, never the data they point to. No
// locking: one thread, or the owner's mutex.
//
// Out of memory: linked_list_create gives NULL; the functions that make a
// node never give NULL, as a node that cannot be allocated ends the
// program (std::bad_alloc, which nothing catches).
#pragma once

typedef struct linked_node {
    struct linked_node *next;
    struct linked_node *prev;
    void *data;
} linked_node_t;

typedef struct linked_list {
    linked_node_t *head;
    linked_node_t *tail;
} linked_list_t;

linked_list_t *linked_list_create(void);
void linked_list_destroy(linked_list_t *list); // frees nodes, never the data
linked_node_t *linked_list_append(linked_list_t *list, void *data);
linked_node_t *linked_list_prepend(linked_list_t *list, void *data);
linked_node_t *linked_list_insert_before(linked_list_t *list, linked_node_t *node, void *data);
linked_node_t *linked_list_insert_after(linked_list_t *list, linked_node_t *node, void *data);
// Unlinks and frees `node`; returns the node before it (NULL at the head).
linked_node_t *linked_list_remove_node(linked_list_t *list, linked_node_t *node);
// Removes the first node from the head holding `data`; the node before it,
// or NULL (also when not found, which is logged).
linked_node_t *linked_list_remove_data(linked_list_t *list, void *data);
// Unlinks the tail; its data, NULL when empty.
void *linked_list_pop(linked_list_t *list);
linked_node_t *linked_list_find_data(linked_list_t *list, void *data);
linked_node_t *linked_list_node_at_index(linked_list_t *list, unsigned index);
int linked_list_size(linked_list_t *list);
// 0 when the node already was at that end, else 1.
int linked_list_move_to_end(linked_list_t *list, linked_node_t *node);
int linked_list_move_to_beginning(linked_list_t *list, linked_node_t *node);
