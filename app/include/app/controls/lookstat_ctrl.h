// The look status badge: the strip along the top of the display that names
// the looks in use. At the left the screen look's icon (or the linked icon
// while the outputs follow the screen look) and its name ("Unsaved Look"
// while it holds edits); at the right the output look's icon and name.
// With the look info display on the names stay; off, a name shows for 3 s
// after its look changed. A change is marked by a white copy of the name
// that fades in and out over the grey one. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// Kept by pointer; a missing image leaves its icon empty.
typedef struct lookstat_ctrl_resources {
    font_t *font;
    image_t *screen_icon;
    image_t *output_icon;
    image_t *linked_icon;
} lookstat_ctrl_resources;

// Creates the badge's widgets and listens to look control; 0 (also when
// already running).
int lookstat_ctrl_init(lookstat_ctrl_resources *resources);
// Removes the widgets and the listener; nothing when not initialised.
void lookstat_ctrl_uninit(void);
// Keep the screen look's (output look's) name shown, or show it only after
// a change.
void lookstat_ctrl_set_screen_display(int on);
void lookstat_ctrl_set_output_display(int on);
// The strip's ends that something else stands on (the smart keys in the
// top corners), `left` and `right` pixels wide; 0 gives them back. The
// icons move inside them, and the two names then keep to their halves.
void lookstat_ctrl_set_margins(int left, int right);
// The look-control listener.
void lookstat_ctrl_look_changed(void *user);
