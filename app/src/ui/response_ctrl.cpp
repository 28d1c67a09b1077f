/*
 * Keeps a stack of responders in a linked list and offers each event to them from the newest down.
 * A responder receives events of its own category, optionally limited to a list of types. Its
 * handler stops dispatch by returning 1 to consume the event, or a negative value, which makes
 * dispatch return -1. response_ctrl_init must run first. Until then, push, remove and process only
 * log an error.
 */
#include "app/ui/response_ctrl.h"

#include <vector>

#include "brenmar/base/linked_list.h"
#include "brenmar/base/log.h"

namespace
{

// Pushing appends at the tail, so the tail is the newest responder. A responder is never present
// twice.
linked_list_t *stack; // oldest first

bool init_check()
{
    if (stack)
        return true;
    LOGMSG(LOG_err, "response_ctrl: not initialized\n");
    return false;
}

bool wants(const responder_t *r, const struct event *e)
{
    if (r->category != e->cat)
        return false;
    // An ntypes of zero or less accepts every type in the category. A null types with a positive
    // count matches nothing.
    if (r->ntypes <= 0)
        return true;
    for (int i = 0; i < r->ntypes; ++i)
        if (r->types && r->types[i] == e->type)
            return true;
    return false;
}

} // namespace

int response_ctrl_init(void)
{
    if (stack) {
        LOGMSG(LOG_warn, "response_ctrl: already initialized\n");
        return 0;
    }
    stack = linked_list_create();
    // Returns -1 if the list could not be created.
    return stack ? 0 : -1;
}

int response_ctrl_uninit(void)
{
    if (!init_check())
        return 0;
    linked_list_destroy(stack);
    stack = nullptr;
    return 0;
}

void response_ctrl_push_responder(responder_t *r)
{
    if (!init_check() || !r)
        return;
    if (r->category == EVENT_CATEGORY_INVALID) {
        LOGMSG(LOG_err, "response_ctrl: attempted to push responder with no category\n");
        return;
    }
    if (linked_list_find_data(stack, r)) {
        LOGMSG(LOG_warn, "response_ctrl: attempted to re-push responder '%s'\n", r->name);
        return;
    }
    linked_list_append(stack, r);
}

void response_ctrl_remove_responder(responder_t *r)
{
    if (!init_check() || !r)
        return;
    linked_node_t *node = linked_list_find_data(stack, r);
    if (!node) {
        LOGMSG(LOG_warn, "response_ctrl: attempted to remove unregistered responder '%s'\n", r->name);
        return;
    }
    linked_list_remove_node(stack, node);
}

int response_ctrl_process_event(struct event *e)
{
    if (!init_check() || !e)
        return -1;
    if (!stack->head) {
        LOGMSG(LOG_dbg, "response_ctrl: no responders\n");
        return -1;
    }
    // A handler may push or remove responders, its own or others: walk a
    // copy, newest first, and skip those no longer on the stack.
    std::vector<responder_t *> order;
    // The walk starts at the tail so that newer responders see the event first.
    for (linked_node_t *n = stack->tail; n; n = n->prev)
        order.push_back(static_cast<responder_t *>(n->data));
    for (responder_t *r : order) {
        // The membership check walks the list once for each responder.
        if (!linked_list_find_data(stack, r) || !wants(r, e) || !r->handle)
            continue;
        int rc = r->handle(e);
        if (rc < 0) {
            LOGMSG(LOG_err, "response_ctrl: responder '%s' attempt to handle event failed\n", r->name);
            return -1;
        }
        // A return of 0, or any other non-negative value except 1, passes the event on to older
        // responders.
        if (rc == 1)
            return 0;
    }
    LOGMSG(LOG_dbg, "response_ctrl: no responder handled event\n");
    // Returns 0 also when no responder consumed the event.
    return 0;
}
