// The save dialog: the menu screen "save_menu" with which the user saves
// or exports something. It shows the name (typed with the on-screen
// keyboard), the storage location (a folder picked with the node browser)
// and, when the request offers more than one, the file format (picked on a
// second page), with "Cancel" and the save button. The save button can be
// reached only with a valid name and a location.
//
// A menu fills a request, calls menu_controller_set_defaults ("save_menu"),
// save_menu_open and makes "save_menu" active; on save the dialog calls
// the request's save with the full path (location, '/', the name and the
// format's extension, which is not added twice) and the chosen format row,
// then makes the request's return menu active. It is never closed by the
// idle timer. Main thread only.
//
// Names and locations may come from the configuration and so from a
// profile on a card: a default name that breaks the name rule is dropped,
// and a default location with an empty, "." or ".." element is refused.
#pragma once

#include "app/looks/look.h"
#include "app/menu/nodebrowser_provider.h"
#include "brenmar/gui/widgets.h"

// Caller-owned and kept by pointer while the dialog is open. Optional
// operations may be NULL.
typedef struct save_menu_request {
    const char *title;        // the heading, NULL: "Save"
    const char *button_label; // the save button, NULL: "Save"
    const save_format_t *formats;
    int format_count; // above 1: the user picks the format
    // Optional: the proposed name (with or without the format's extension).
    void (*default_name)(char *buffer, int size);
    // Optional: the proposed location, "provider/path within it".
    void (*default_location)(char *buffer, int size);
    // Optional: the row to preselect.
    int (*format_index)(void);
    // Optional: non-zero when a location is acceptable.
    int (*location_check)(const char *location);
    // The providers the location is browsed in (folder-only).
    int (*provider_count)(void);
    nodebrowser_provider_t *(*get_provider)(int index);
    int (*provider_max_depth)(int index); // below 0: no limit
    // The text shown for a location.
    void (*location_label)(const char *location, char *buffer, int size);
    void (*cancel)(void);
    void (*save)(const char *path, const save_format_t *format);
    const char *return_menu; // uid made active when the dialog ends
} save_menu_request;

// Kept by pointer.
typedef struct save_menu_skin {
    font_t *text_font;
    font_t *heading_font;
    image_t *back;            // the format page's back button
    image_t *format_chosen;   // on the chosen format's row
    image_t *format_unchosen; // on the other format rows
} save_menu_skin;

// Registers the controller: 0, -1 when the framework refused it.
int save_menu_register(const save_menu_skin *skin);
void save_menu_unregister(void);
// Takes the request: the preselected format, the default name (without the
// format's extension) and the default location; the caller then makes
// "save_menu" active.
void save_menu_open(const save_menu_request *request);
// The storage changed (a card inserted or removed): with no provider left
// the dialog ends; a location no longer acceptable is dropped.
void save_menu_refresh(void);
