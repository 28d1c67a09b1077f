/*
 * A doubly linked list of caller-owned pointers. Nodes are malloc'd here and freed on removal or
 * destroy, but the data they point to is never freed. Every insertion goes through link_after and
 * every removal through unlink_node. These checks abort on a broken head, tail or neighbour link,
 * since that means memory is already corrupt. A failed node allocation throws std::bad_alloc,
 * while a failed list allocation returns NULL. Size, search and indexing walk from the head.
 */
#include "brenmar/base/linked_list.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "brenmar/base/log.h"

namespace
{

// A broken invariant means memory is already corrupt: stop at once, naming
// the invariant, whether or not assertions are compiled in.
#define LL_CHECK(cond)                                                                                                 \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "linked_list: invariant failed: %s\n", #cond);                                             \
            abort();                                                                                                   \
        }                                                                                                              \
    } while (0)

// An empty list has both ends NULL and a non-empty one has both set. The head has no predecessor
// and the tail no successor.
void check_ends(const linked_list_t *list)
{
    LL_CHECK((list->head == nullptr) == (list->tail == nullptr));
    LL_CHECK(list->head == nullptr || list->head->prev == nullptr);
    LL_CHECK(list->tail == nullptr || list->tail->next == nullptr);
}

void check_node(const linked_node_t *node)
{
    LL_CHECK(node->next == nullptr || node->next->prev == node);
    LL_CHECK(node->prev == nullptr || node->prev->next == node);
}

linked_node_t *new_node(void *data)
{
    auto *node = static_cast<linked_node_t *>(malloc(sizeof(linked_node_t)));
    if (!node)
        throw std::bad_alloc();
    node->next = nullptr;
    node->prev = nullptr;
    node->data = data;
    return node;
}

// Moves head or tail when `node` sat at an end, and clears its links. The node stays allocated for
// relinking or freeing.
void unlink_node(linked_list_t *list, linked_node_t *node)
{
    check_node(node);
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    node->next = node->prev = nullptr;
    check_ends(list);
}

// With `at` NULL the node becomes the head. This one routine serves append (at = tail), prepend
// and insert-before (at = node->prev).
void link_after(linked_list_t *list, linked_node_t *at, linked_node_t *node)
{
    node->prev = at;
    node->next = at ? at->next : list->head;
    if (node->next)
        node->next->prev = node;
    else
        list->tail = node;
    if (at)
        at->next = node;
    else
        list->head = node;
    check_ends(list);
}

} // namespace

linked_list_t *linked_list_create(void)
{
    auto *list = static_cast<linked_list_t *>(calloc(1, sizeof(linked_list_t)));
    return list;
}

// Frees only the nodes. The caller must release the data first if it owns it.
void linked_list_destroy(linked_list_t *list)
{
    if (!list)
        return;
    linked_node_t *node = list->head;
    while (node) {
        linked_node_t *next = node->next;
        free(node);
        node = next;
    }
    free(list);
}

linked_node_t *linked_list_append(linked_list_t *list, void *data)
{
    check_ends(list);
    linked_node_t *node = new_node(data);
    link_after(list, list->tail, node);
    return node;
}

linked_node_t *linked_list_prepend(linked_list_t *list, void *data)
{
    check_ends(list);
    linked_node_t *node = new_node(data);
    link_after(list, nullptr, node);
    return node;
}

linked_node_t *linked_list_insert_before(linked_list_t *list, linked_node_t *node, void *data)
{
    check_node(node);
    linked_node_t *n = new_node(data);
    link_after(list, node->prev, n);
    return n;
}

linked_node_t *linked_list_insert_after(linked_list_t *list, linked_node_t *node, void *data)
{
    check_node(node);
    linked_node_t *n = new_node(data);
    link_after(list, node, n);
    return n;
}

// Returns the node before the removed one, or NULL when the head was removed, so a backward walk
// can continue.
linked_node_t *linked_list_remove_node(linked_list_t *list, linked_node_t *node)
{
    linked_node_t *prev = node->prev;
    unlink_node(list, node);
    free(node);
    return prev;
}

// Matches by pointer equality, taking the first match from the head. NULL is returned both when
// nothing matches and when the match was the head.
linked_node_t *linked_list_remove_data(linked_list_t *list, void *data)
{
    linked_node_t *node = linked_list_find_data(list, data);
    if (!node) {
        LOGMSG(LOG_err, "Couldn't find data item '%p'\n", data);
        return nullptr;
    }
    return linked_list_remove_node(list, node);
}

// Takes from the tail, so append and pop act as a stack. An empty list gives NULL, the same as a
// stored NULL pointer.
void *linked_list_pop(linked_list_t *list)
{
    check_ends(list);
    linked_node_t *node = list->tail;
    if (!node)
        return nullptr;
    void *data = node->data;
    linked_list_remove_node(list, node);
    return data;
}

linked_node_t *linked_list_find_data(linked_list_t *list, void *data)
{
    for (linked_node_t *node = list->head; node; node = node->next)
        if (node->data == data)
            return node;
    return nullptr;
}

// Zero-based from the head. In a 3-node list, index 3 walks past the third node and gives NULL.
linked_node_t *linked_list_node_at_index(linked_list_t *list, unsigned index)
{
    linked_node_t *node = list->head;
    while (node && index--)
        node = node->next;
    return node;
}

int linked_list_size(linked_list_t *list)
{
    int n = 0;
    for (linked_node_t *node = list->head; node; node = node->next)
        ++n;
    return n;
}

// Returns 0 and leaves the list untouched when `node` is already the tail. Unlinking first lets
// link_after see the shortened list, so a former head is replaced by its successor.
int linked_list_move_to_end(linked_list_t *list, linked_node_t *node)
{
    if (node == list->tail)
        return 0;
    unlink_node(list, node);
    link_after(list, list->tail, node);
    return 1;
}

int linked_list_move_to_beginning(linked_list_t *list, linked_node_t *node)
{
    if (node == list->head)
        return 0;
    unlink_node(list, node);
    link_after(list, nullptr, node);
    return 1;
}
