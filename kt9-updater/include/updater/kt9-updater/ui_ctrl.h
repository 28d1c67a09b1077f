// The updater's screen: a view controller over six full-screen views. One
// view is current at a time; moving to another cleans the current one up
// and sets the new one up. Main thread only.
//
// A view may move on from inside its own setup, handler or tick (the update
// view moves to "complete" from the engine's completion callback while its
// setup is still running). The move runs the current view's cleanup once;
// the view that moved on must touch none of its widgets afterwards, and the
// outer move leaves the new view current.
#pragma once

#include <cstdint>

#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

enum ui_ctrl_views {
    UI_CTRL_VIEW_NONE = 0,
    UI_CTRL_VIEW_STARTUP = 1,
    UI_CTRL_VIEW_INTRO = 2,
    UI_CTRL_VIEW_CANCELED = 3,
    UI_CTRL_VIEW_UPDATE = 4,
    UI_CTRL_VIEW_COMPLETE = 5,
    UI_CTRL_VIEW_ERROR = 6,
    UI_CTRL_VIEW_COUNT = 7,
};

// A view's operations; a NULL slot is skipped. setup gives 0 or a negative
// failure.
struct ui_ctrl_view {
    const char *name;
    int (*setup)(void);
    void (*cleanup)(void);
    void (*handle_event)(struct event *);
    void (*tick)(unsigned long long msec);
};

// The fonts and pictures every view shares, loaded by ui_init.
struct ui_resources {
    font_t *title;    // 54 pt
    font_t *subtitle; // 28 pt
    font_t *std;      // 21 pt
    image_t *affirm, *negative, *deselect;
};

// Clears the picture plane to black, loads the resources, shows the title
// and makes "none" current: 0, or -1 with nothing left half made. A second
// call does nothing. Needs the framebuffers and the widget core.
int ui_init(void);
void ui_uninit(void);
// 0, or -1 for a view outside the table or a setup that failed (then no
// view is current).
int ui_move_to_view(int view);
// The current view, -1 when none.
int ui_current_view(void);
void ui_handle_event(struct event *e);
// The current view's tick with the monotonic time in milliseconds.
void ui_tick(void);

// The error view's message, at most 1,023 characters.
void ui_errormsg_set(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *ui_errormsg_get(void);
// Replaces the subtitle: grey on black, or in the colours given.
void ui_views_subtitle_set(const char *text);
void ui_views_subtitle_set_color(const char *text, uint32_t fg, uint32_t bg);
// The subtitle widget now shown (NULL without one), for tests.
widget_t *ui_views_subtitle(void);

// What the views share.
const struct ui_resources *ui_r(void);
// A view's text box: 500 pixels wide, a white 1-pixel border, the text
// centred in the 21-point font, as high as the text needs, shown in the
// middle of the screen. The caller deletes it.
widget_t *ui_views_text_box(const char *text);

// One UYVY pixel pair of the colour: full-range BT.601, each component
// truncated; U | Y << 8 | V << 16 | Y << 24.
uint32_t rgb2yuv(int r, int g, int b);
