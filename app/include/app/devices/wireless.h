// The wireless video link on the expansion port, working as a receiver
// (an input of the monitor) or a transmitter (an output). Its driver runs
// on the peripheral poll thread; a 1000 ms task on the main thread tells
// the video-input routing when presence or direction changed.
#pragma once

int wireless_init(void);
void wireless_uninit(void);

// Main thread.
int wireless_is_input(void);
int wireless_is_output(void);
// Called on the main thread after a change.
void wireless_set_change_callback(int (*cb)(void));
// The 1000 ms task; always 0 (the task keeps running).
int wireless_check_change(void *arg);

// The peripheral driver's operations (poll thread).
int wireless_insert(int id);
void wireless_poll(void);
void wireless_removed(void);
