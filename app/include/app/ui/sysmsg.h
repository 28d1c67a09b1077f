// System messages: one short, blocking message at the bottom of the screen
// over an optionally dimmed picture. While a message waits or is shown,
// user input is ignored. The terminal kind ("Oops.", "Upgrade.") stays
// until the program ends. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// Kept by pointer; all three are required.
typedef struct sysmsg_resources {
    font_t *msg_font;
    font_t *title_font; // the title and the message of the one-line layouts
    image_t *ok_image;
} sysmsg_resources;

enum sysmsg_kind {
    SYSMSG_KIND_INFO = 0,
    SYSMSG_KIND_ERROR = 1, // reserved; never shown
    SYSMSG_KIND_TERMINAL = 2,
};

int sysmsg_init(sysmsg_resources *r);
void sysmsg_uninit(void);
// The texts are shown as they stand, never used as formats.
void sysmsg_set_info(const char *title, const char *message);
void sysmsg_set_terminal(void);
void sysmsg_set_upgrade(void);
void sysmsg_set_dim(int on);
// Removes an information message, pending or shown; a terminal message
// stays.
void sysmsg_clear(void);
int sysmsg_is_pending(void);
int sysmsg_is_active(void);
// Main loop: shows the pending message.
void sysmsg_activate(void);
