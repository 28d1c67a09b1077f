// Confirm dialogs: one modal dialog at a time, a title, a message and one
// to three option buttons over a dimmed screen. The wheel moves the
// selection, a push followed by a release chooses. While shown, the dialog
// takes every user-input event. Main thread only.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"

// Caller-owned; must stay valid while the dialog is shown. The texts are
// shown as they stand.
typedef struct confirm_ctrl_request {
    const char *title;
    const char *message; // may hold line feeds
    const char *const *options;
    int count; // 1 to 3
    int default_option;
    void (*done)(int selected); // after the dialog has closed, or NULL
} confirm_ctrl_request;

// Kept by pointer.
typedef struct confirm_ctrl_resources {
    font_t *title_font;
    font_t *msg_font;
    font_t *option_font;
    uint32_t accent_color; // fill of the selected option
} confirm_ctrl_resources;

typedef void (*confirm_ctrl_listener_fn)(void *user);

int confirm_ctrl_init(confirm_ctrl_resources *r);
void confirm_ctrl_uninit(void);
// 0, or -1 when a dialog is shown or the request is not one that can be
// shown (no options, more than three, a default outside them).
int confirm_ctrl_present(const confirm_ctrl_request *req);
// A notice: the title and text with one "OK" and nothing to do after.
// The texts must stay valid while it is shown. Results as present.
int confirm_ctrl_notice(const char *title, const char *text);
int confirm_ctrl_is_presenting(void);
// The request of the dialog shown now (its title, message and selection
// as the user sees them), or NULL: for diagnostics and tests.
const confirm_ctrl_request *confirm_ctrl_presented(void);
// Main loop, while presenting: the dialog's widgets and responder on top.
void confirm_ctrl_raise(void);
// Told when a dialog opens and when it closes (before `done`).
int confirm_ctrl_add_listener(confirm_ctrl_listener_fn callback, void *user);
void confirm_ctrl_remove_listener(confirm_ctrl_listener_fn callback);
