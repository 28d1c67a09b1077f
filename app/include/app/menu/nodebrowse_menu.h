// The node browser: the menu screen "nodebrowse_menu" with which the user
// picks a storage location, a folder or a file (a look to load, a folder
// to save into, an image to overlay). At the top level it lists the
// request's providers and, below them, the nodes of the current one;
// inside a folder the nodes of that folder, a page at a time. The user
// enters folders and leaves them with the back button; holding the back
// button closes the menus. In folder-only mode the user marks a folder
// and confirms with "Select", and may create a folder with the on-screen
// keyboard ("New Folder"); otherwise choosing a file ends the browser half
// a second later.
//
// A menu fills a request, calls nodebrowse_menu_open and makes
// "nodebrowse_menu" active; the browser ends by calling the request's
// select (with the chosen path: provider name, '/', path within the
// provider) or cancel, and makes the request's return menu active. The
// browser is never closed by the idle timer. Main thread only.
#pragma once

#include "app/menu/nodebrowser_provider.h"
#include "brenmar/gui/widgets.h"

// Caller-owned and kept by pointer: it must stay valid while the browser
// is open. Optional operations may be NULL.
typedef struct nodebrowse_menu_request {
    const char *title;  // the title banner
    const char *header; // the heading above the node list at the top level
    int folder_only;    // 1: the user picks a folder, files are not listed
    nodebrowser_provider_t *(*get_provider)(int index);
    // How many folders deep the user may go in that provider; below 0 (or
    // no operation): no limit.
    int (*provider_max_depth)(int index);
    int (*provider_count)(void);
    // Optional: the folder to open at, "provider/path within it", or "".
    void (*initial_container)(char *buffer, int size);
    // Optional: the name of the node to focus and mark there, or "".
    void (*initial_node)(char *buffer, int size);
    // Optional: the user left the top level, or no provider is left.
    void (*cancel)(void);
    // Optional: the chosen path (at most 4095 characters).
    void (*select)(const char *path);
    const char *return_menu; // uid made active when the browser ends
} nodebrowse_menu_request;

// The looks, kept by pointer; the images must outlive the registration. A
// missing image leaves that decoration out.
typedef struct nodebrowse_menu_skin {
    font_t *text_font;
    image_t *back;              // the back button
    image_t *back_longpress;    // on the back button while it is held
    image_t *container;         // over a folder row
    image_t *pager_focus;       // the page row's decoration
    image_t *pager_forward;     // the page row's arrows
    image_t *pager_back;        //
    image_t *option_selected;   // the mark of the chosen provider, file or folder
    image_t *section_separator; // under the top level's section headings
} nodebrowse_menu_skin;

// Keeps the skin and registers the controller: 0, -1 when the framework
// refused it.
int nodebrowse_menu_register(const nodebrowse_menu_skin *skin);
void nodebrowse_menu_unregister(void);

// Prepares the browser for `request` (opening at its initial folder, else
// at provider 0's root); the caller then makes "nodebrowse_menu" active.
void nodebrowse_menu_open(const nodebrowse_menu_request *request);
// The set of providers changed (a card inserted or removed): the current
// provider stays when it is still there, else provider 0's root is shown;
// with no provider left the browser is cancelled.
void nodebrowse_menu_refresh(void);
