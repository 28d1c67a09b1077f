// Smart-key assignment as the main, edit and active-features menus run it
// while the smart-key menu stands beside them in its key-assign mode: a
// scroll or swipe turns the smart-key page, a button press highlights the
// key under it, and the release of that same button binds the link to
// that key, returns the smart-key menu to its normal mode, makes it the
// active screen and flashes the key. A release of another button only
// brings the remembered key's highlight back; a wheel release asks the
// menu to leave assignment. The key is bound in the key-binding model and
// the smart-key menu is reached through its handle (smart_screen,
// app/bindings/smart_keys.h); without it nothing is bound.
//
// Main thread only.
#pragma once

#include "app/bindings/smart_link.h"
#include "app/menu/menu_item.h"
#include "brenmar/unit/event.h"

class skassign_handler
{
public:
    enum outcome {
        consumed,  // the event was used (or ignored) and assignment goes on
        leave,     // the wheel was released: the menu leaves assignment
        bound,     // the key holds the link; "smart" is active now
        no_target, // the key's release came but there is no link to bind
        failed,    // the smart-key menu refused the link (logged)
    };

    // `link` is what a completed press binds (NULL: nothing to bind). With
    // `hand_link` the smart-key menu is also given the link as its target
    // before it goes back to its normal mode.
    outcome handle(const struct event *e, const smart_link_t *link, bool hand_link);
    // The same, with the key bound by `bind` (0 bound, else refused) rather
    // than as a plain link: a look key also needs the look's details.
    outcome handle(const struct event *e, const smart_link_t *link, bool hand_link, int (*bind)(int key, void *user),
                   void *user);
    // Forgets the remembered key.
    void reset() { key_ = -1; }
    int key() const { return key_; }

private:
    int key_ = -1;
};

// The "New Smart Key" button of the menus that bind a smart key: 232 x 50
// with the link picture and the text's top left at (53, 10), in the
// menus' button look; the caller gives it its press. NULL when out of
// memory.
menu_item_t *skassign_link_button(font_t *font, image_t *link_image);
