// Popup notices: short, non-blocking notices in the middle of the screen,
// an optional icon above an optional text on a dark, half-transparent
// panel. Queued and shown one after another: each stays 1.5 s, fades out
// over 0.2 s, and the next one shows 0.2 s later. Main thread only (timer
// tasks drive the timing).
#pragma once

#include "brenmar/gui/widgets.h"

// Caller-owned; must stay valid until its `done` has been called.
typedef struct popup_notice {
    image_t *icon;    // or NULL
    const char *text; // or NULL; shown as it stands
    // Once, when the notice is over: 0 shown in full, 1 cancelled.
    void (*done)(int cancelled);
} popup_notice;

typedef struct popup_resources {
    font_t *font;
} popup_resources;

// 0 (a second call does nothing), -1 when out of memory.
int popup_init(popup_resources *r);
// Drops the queue without calling `done` and removes a shown notice.
void popup_uninit(void);
void popup_post(popup_notice *n);
// Ends n: removes it from the queue (and the screen) and calls done(1).
// Cancelling the shown notice does not start the next one.
void popup_cancel(popup_notice *n);
// Main loop: the shown notice above every other widget.
void popup_raise(void);
