// The smart-key button (260 x 50) that stands at a screen edge beside a
// physical button: the key's name, what it does (ON, a value or a look
// state) and its state (focused, selected, disabled, assignment mode with a
// blinking arrow), mirrored by side. Two animations run on 30 ms timer
// tasks: the press flash and the hold that turns the key into its selected
// look over a long press; deleting the widget stops them. Created hidden at
// (0, 0); the smart-key menu moves, shows, focuses and deletes it. Images
// and fonts are the caller's and must outlive the widget. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

enum smartkey_side {
    SMARTKEY_SIDE_RIGHT = 0, // a key at the right screen edge
    SMARTKEY_SIDE_LEFT = 1,
};

// The switch's numbering (not the function states').
enum smartkey_onoff_state {
    SMARTKEY_ONOFF_ON = 0,
    SMARTKEY_ONOFF_SUPPRESSED = 1,
    SMARTKEY_ONOFF_OFF = 2, // shows nothing
};

enum smartkey_look_state {
    SMARTKEY_LOOK_SCREEN_ON = 0,
    SMARTKEY_LOOK_SCREEN_OFF = 1,
    SMARTKEY_LOOK_OUTPUT_ON = 2,
    SMARTKEY_LOOK_OUTPUT_OFF = 3,
};

// The look images: the look on, off, off on a selected key, and the mark of
// an output look. Any image may be NULL. NULL when out of memory.
widget_t *smartkey_widget_create(font_t *label_font, font_t *state_font, image_t *assign_image, image_t *arrow_image,
                                 image_t *suppressed_image, image_t *look_on, image_t *look_off,
                                 image_t *look_off_highlighted, image_t *look_output, int side);
// The key's name, copied and shown as it stands (cut with "...").
void smartkey_widget_set_label(widget_t *widget, const char *text);
// No indicator: an empty key, a menu point or an action.
void smartkey_widget_clear_state(widget_t *widget);
void smartkey_widget_set_onoff_state(widget_t *widget, int state);
// A value indicator, printf-formatted into at most 1023 characters
// (outside text goes in as an argument of "%s").
void smartkey_widget_set_value(widget_t *widget, const char *format, ...) __attribute__((format(printf, 2, 3)));
void smartkey_widget_set_look_state(widget_t *widget, int state);
void smartkey_widget_set_disabled(widget_t *widget, int on);
// The selected key of the menu.
void smartkey_widget_set_highlight(widget_t *widget, int on);
void smartkey_widget_set_assign_mode(widget_t *widget, int on);
void smartkey_widget_set_blink(widget_t *widget, int phase);
void smartkey_widget_toggle_blink(widget_t *widget);
// Hides the indicator whatever its type.
void smartkey_widget_set_hide_state(widget_t *widget, int on);
// Each stops a running animation first. The press flash: the focused look
// at full strength for 350 ms, faded out by 1350 ms. The hold: from 250 ms
// to 1250 ms the focused look fades into the selected one.
void smartkey_widget_start_press_animation(widget_t *widget);
void smartkey_widget_start_hold_animation(widget_t *widget);
