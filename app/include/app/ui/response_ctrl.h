// The responder stack: which part of the application receives an input
// event. An event is offered from the most recently pushed responder down
// to the oldest until one consumes it. Main thread only.
#pragma once

#include "brenmar/unit/event.h"

// Owned by the module that pushes it; the stack never copies or frees it.
typedef struct responder {
    const char *name;
    enum event_category category; // not EVENT_CATEGORY_INVALID
    const enum event_type *types; // or NULL
    int ntypes;                   // 0: every type of the category
    // Below 0 failure, 1 consumed, anything else passes the event on.
    int (*handle)(struct event *e);
} responder_t;

int response_ctrl_init(void);
int response_ctrl_uninit(void);
void response_ctrl_push_responder(responder_t *r);
void response_ctrl_remove_responder(responder_t *r);
// 0, or -1 when a handler failed, the stack is empty or not initialised.
int response_ctrl_process_event(struct event *e);
