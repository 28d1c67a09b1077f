// Input event records: every kind of input as one stream of 16-byte
// records, as the poller (brenmar/unit/event.h) hands them out and the
// drivers that feed it (the MSP430's queue) make them.
#pragma once

#include <cstdint>

// Of fixed type int, so that any int a caller passes is a value of the type
// (out of the enumerators' range it would be undefined), which the
// functions taking it refuse when it names nothing.
enum event_category : int {
    EVENT_CATEGORY_INVALID = 0,
    EVENT_CATEGORY_SYSTEM = 1,
    EVENT_CATEGORY_USER_INPUT = 2,
    EVENT_CATEGORY_EXP_DETECT = 3,
};

enum event_type {
    EVENT_INVALID = 0,
    EVENT_LOCK_CHANGE,
    EVENT_SCROLL_LEFT,
    EVENT_SCROLL_RIGHT,
    EVENT_PUSH,
    EVENT_RELEASE,
    EVENT_BUTTON_1_PRESS,
    EVENT_BUTTON_2_PRESS,
    EVENT_BUTTON_3_PRESS,
    EVENT_BUTTON_4_PRESS,
    EVENT_BUTTON_5_PRESS,
    EVENT_BUTTON_6_PRESS,
    EVENT_BUTTON_7_PRESS,
    EVENT_BUTTON_8_PRESS,
    EVENT_BUTTON_1_RELEASE,
    EVENT_BUTTON_2_RELEASE,
    EVENT_BUTTON_3_RELEASE,
    EVENT_BUTTON_4_RELEASE,
    EVENT_BUTTON_5_RELEASE,
    EVENT_BUTTON_6_RELEASE,
    EVENT_BUTTON_7_RELEASE,
    EVENT_BUTTON_8_RELEASE,
    EVENT_PROX_1_IN,
    EVENT_PROX_2_IN,
    EVENT_PROX_3_IN,
    EVENT_PROX_4_IN,
    EVENT_PROX_1_OUT,
    EVENT_PROX_2_OUT,
    EVENT_PROX_3_OUT,
    EVENT_PROX_4_OUT,
    EVENT_TOUCH_SWIPE_1,
    EVENT_TOUCH_SWIPE_2,
    EVENT_TOUCH_SWIPE_3,
    EVENT_TOUCH_SWIPE_4,
    EVENT_TOUCH_1,
    EVENT_TOUCH_2,
    EVENT_TOUCH_3,
    EVENT_BOOTLOAD,
    EVENT_FACTORY_RESET,
    EVENT_PERIPHERAL_DETECT,
    EVENT_EXPANSION_TRIG_2,
    EVENT_EXPANSION_TRIG_3,
    EVENT_EXPANSION_TRIG_4,
    EVENT_TALLY_CHANGE,
    EVENT_EXIT = 44,
};

enum event_ui_mapping {
    EVENT_UI_MAPPING_NONE = 0,
    EVENT_UI_MAPPING_FLIP_V = 1,
    EVENT_UI_MAPPING_FLIP_H = 2,
    EVENT_UI_MAPPING_FLIP_BOTH = 3,
};

struct event {
    enum event_category cat;
    enum event_type type;
    // Monotonic milliseconds when the input was taken, 32 bits on every
    // architecture: compare with unsigned differences.
    uint32_t msec;
    int info;
};
static_assert(sizeof(struct event) == 16, "struct event is 16 bytes on the unit and here");
