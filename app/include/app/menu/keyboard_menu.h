// The on-screen keyboard: the menu screen "keyboard_menu" with which the
// user types a short name (at most 19 characters) with the wheel: turning
// moves the focus over the 49 keys (wrapping round), releasing presses the
// focused key, and holding a letter for 800 ms types its capital. The keys:
// a-z; 0-9 . ( ) _ - space, cursor left and right, delete, "clear" and
// "CAPS"; "Cancel" and "Done". Done is dimmed and cannot be reached while
// the text is empty or the request's validate refuses it.
//
// A caller fills a request, calls menu_controller_set_defaults
// ("keyboard_menu") (which empties the text), keyboard_menu_open and makes
// "keyboard_menu" active; the keyboard calls done with the text, or
// cancel, and makes the request's return menu active. It is never closed by
// the idle timer. The key images "keyboard_arrow_l.tga",
// "keyboard_arrow_r.tga" and "keyboard_delete.tga" are loaded from
// "../graphics/" at registration. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// Caller-owned and kept by pointer while the keyboard is open. Optional
// operations may be NULL.
typedef struct keyboard_menu_request {
    // Optional: the screen position of the text field; without it the
    // keyboard stands in the middle of the screen.
    void (*position)(int *x, int *y);
    // Optional: non-zero when the text is acceptable (Done enabled); called
    // after every change.
    int (*validate)(const char *text);
    void (*cancel)(void);
    void (*done)(const char *text);
    const char *label;       // left of the text field: "Folder name:", "Name:"
    const char *return_menu; // uid made active when the keyboard ends
} keyboard_menu_request;

// Kept by pointer.
typedef struct keyboard_menu_skin {
    font_t *text_font;   // the text field and its label
    font_t *second_font; // not drawn with by the keyboard itself
    font_t *key_font;    // the key captions
} keyboard_menu_skin;

// Empties the text and registers the controller: 0, -1 when the framework
// refused it.
int keyboard_menu_register(const keyboard_menu_skin *skin);
void keyboard_menu_unregister(void);
// Places the keyboard for `request` and puts the cursor at the end of the
// text; the caller then makes "keyboard_menu" active.
void keyboard_menu_open(const keyboard_menu_request *request);
