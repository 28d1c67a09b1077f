// Kernel device events: a netlink socket that the main loop polls once per
// pass; watchers registered for an action and a device-name pattern are
// called on the main thread.
#pragma once

enum uevent_action {
    UEVENT_ACTION_ADD = 1,    // the kernel's "add"
    UEVENT_ACTION_REMOVE = 2, // "remove"
};

typedef void (*uevent_callback_fn)(int action, void *user_data);

// Owned by the registering module, registered by pointer.
typedef struct uevent_watcher {
    int actions;         // mask of uevent_action values
    const char *pattern; // shell wildcard pattern (fnmatch) for the device name
    uevent_callback_fn callback;
    void *user_data;
} uevent_watcher_t;

// Opens the socket; 0 or -1.
int uevent_init(void);
// Closes the socket and forgets the watchers (which stay their owners').
void uevent_uninit(void);
void uevent_add_watcher(uevent_watcher_t *watcher);
void uevent_remove_watcher(uevent_watcher_t *watcher);
// Handles every pending message from the kernel; 0, or -1 before
// uevent_init. Messages from other senders are ignored.
int uevent_process(void);
