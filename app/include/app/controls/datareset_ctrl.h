// Factory resets (the hardware reset event with its "Factory" / "Previous"
// dialog, and the settings' factory-reset action), loading a configuration
// profile, and telling the modules that keep state derived from the
// configuration to reload. It also tells the user, once each, that the
// stored settings could not be read at start (and where the old file was
// kept), that the flash is too full to store them, and that they are stored
// again. Main thread only.
#pragma once

#include "app/base/listener.h"
#include "brenmar/unit/event.h"

// 0, or -1 when already initialised or out of memory.
int datareset_ctrl_init(void);
void datareset_ctrl_uninit(void);
// Listeners are called with category NULL and data NULL after every reset
// or load; the records stay the caller's.
void datareset_ctrl_add_listener(listener_t *listener);
void datareset_ctrl_remove_listener(listener_t *listener);
// The factory-reset event: 1 consumed, 0 passed on.
int datareset_ctrl_handle_event(struct event *e);
// The dialog's answer: 0 "Factory", 1 "Previous".
void datareset_ctrl_confirm_result(int selected);
// Erases the looks and captured images of the unit and restores the
// defaults, without asking.
void datareset_ctrl_reset_all(void);
// Loads a profile over the configuration: 0, or -1 with nothing changed.
int datareset_ctrl_load_config(const char *path);
