// Input events: every kind of input as one stream of 16-byte records. The
// sources, polled in order: the event pipe "/tmp/kt9-event", keys on the
// console, SDL keyboard events (when SDL video runs) and the MSP430
// driver's queue. Main thread only.
#pragma once

#include "brenmar/base/event_types.h"

struct event_map {
    enum event_type type;
    const char *type_name;
    enum event_category cat;
};

// 0 (also without a pipe); -1 when already initialised or out of memory.
int event_init(void);
void event_uninit(void);
// 1 and the oldest event, 0 when there is none, -1 when not initialised.
int event_get(struct event *e);
void event_ignore_user_input_set(int ignore);
void event_ui_mapping_set(enum event_ui_mapping mapping);
// NULL for a value outside the tables.
const char *event_type_name(enum event_type type);
const char *event_category_name(enum event_category category);
