// The lock switch: while the monitor is locked every user input is
// swallowed and a short "Locked" notice tells the user why nothing
// happens; switching shows "Locked" or "Unlocked". Main thread only.
#pragma once

// Loads the two notice images and listens to the switch; 0 (a second call
// does nothing).
int lock_ctrl_init(void);
// Removes both responders and cancels a notice still showing.
void lock_ctrl_uninit(void);
// Reads the switch and applies a change (start-up, before the main loop).
void lock_ctrl_check(void);
// Main loop, once per pass: keeps the input blocker the top responder
// while locked, above menus and dialogs that pushed theirs since.
void lock_ctrl_raise_responder(void);
// 1 while locked.
int lock_ctrl_is_locked(void);
