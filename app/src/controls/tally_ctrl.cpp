/*
 * Draws a red tally indicator, made of an 8-pixel frame round the screen and four corner brackets,
 * and shows it according to the msp430 tally input. Init creates the frame's four bars and the
 * brackets' eight, pushes a responder for EVENT_TALLY_CHANGE and applies the current input. Each
 * event, level change or mask change recomputes `active`. It then enables the frame, the brackets,
 * both or neither as `mask` selects, and passes `active` as the first value to msp430_set_leds.
 * active_level inverts the input.
 */
#include "app/controls/tally_ctrl.h"

#include <initializer_list>
#include <vector>

#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/gui/widgets.h"

namespace
{

constexpr uint32_t kRed = 0xffff0000;
constexpr int kFrameWidth = 8;
constexpr int kBracketLength = 140;
constexpr int kBracketWidth = 4;
constexpr int kBracketInsetX = 100;
constexpr int kBracketInsetY = 140;

int handle_event(struct event *e);

const enum event_type kTypes[] = {EVENT_TALLY_CHANGE};
responder_t tally_responder = {"tally-ctrl", EVENT_CATEGORY_EXP_DETECT, kTypes, 1, handle_event};

bool initialized = false;
int active_level = 0;
int mask = TALLY_INDICATOR_FRAME;
std::vector<widget_t *> frame;
std::vector<widget_t *> brackets;

widget_t *bar(int x, int y, int w, int h)
{
    widget_t *widget = widget_create(x, y, w, h);
    if (widget)
        widget_set_bg_color(widget, kRed);
    return widget;
}

// A corner's two bars, the corner at (cx, cy), opening by (dx, dy) (each
// +1 or -1) towards the picture's centre.
bool add_bracket(int cx, int cy, int dx, int dy)
{
    // Example: the top-left corner (100, 140) with (1, 1) gives a 4×140 bar at (100, 140) and a
    // 136×4 bar at (104, 140). Together they form an L whose arms each reach 140 pixels. Negative
    // directions place both bars back from the corner.
    const int vx = dx > 0 ? cx : cx - kBracketWidth;
    const int vy = dy > 0 ? cy : cy - kBracketLength;
    const int hx = dx > 0 ? cx + kBracketWidth : cx - kBracketLength;
    const int hy = dy > 0 ? cy : cy - kBracketWidth;
    widget_t *v = bar(vx, vy, kBracketWidth, kBracketLength);
    widget_t *h = bar(hx, hy, kBracketLength - kBracketWidth, kBracketWidth);
    if (v)
        brackets.push_back(v);
    if (h)
        brackets.push_back(h);
    return v && h;
}

void show_all(const std::vector<widget_t *> &widgets, bool on)
{
    for (widget_t *w : widgets)
        widget_enable(w, on ? 1 : 0);
}

void update_active_state()
{
    const int input = msp430_get_tally();
    // A failed read leaves the indicators and LEDs as they were.
    if (input < 0) {
        LOGMSG(LOG_err, "tally-ctrl: failed to get tally state\n");
        return;
    }
    // With active_level 1, an input of 0 counts as active.
    const int active = active_level ? !input : input;
    show_all(frame, active && (mask & TALLY_INDICATOR_FRAME));
    show_all(brackets, active && (mask & TALLY_INDICATOR_BRACKETS));
    msp430_set_leds(active, 0, 0);
}

int handle_event(struct event *e)
{
    if (e->type != EVENT_TALLY_CHANGE)
        return 0;
    update_active_state();
    return 1;
}

void delete_widgets()
{
    for (auto *list : {&frame, &brackets}) {
        for (widget_t *w : *list)
            widget_delete(w);
        list->clear();
    }
}

} // namespace

int tally_ctrl_init(void)
{
    if (initialized) {
        LOGMSG(LOG_err, "tally-ctrl: already initialized\n");
        return -1;
    }
    int w = 0, h = 0;
    widgets_get_screen_size(&w, &h);
    // The top and bottom bars span the full width. The side bars fit between them, h - 16 tall, so
    // no pixel is covered twice.
    for (widget_t *b : {bar(0, 0, w, kFrameWidth), bar(0, h - kFrameWidth, w, kFrameWidth),
                        bar(0, kFrameWidth, kFrameWidth, h - 2 * kFrameWidth),
                        bar(w - kFrameWidth, kFrameWidth, kFrameWidth, h - 2 * kFrameWidth)})
        if (b)
            frame.push_back(b);
    bool ok = frame.size() == 4;
    // add_bracket comes before `&& ok`, so every corner is tried even after a failure, and any
    // bars made are deleted below.
    ok = add_bracket(kBracketInsetX, kBracketInsetY, 1, 1) && ok;
    ok = add_bracket(w - kBracketInsetX, kBracketInsetY, -1, 1) && ok;
    ok = add_bracket(kBracketInsetX, h - kBracketInsetY, 1, -1) && ok;
    ok = add_bracket(w - kBracketInsetX, h - kBracketInsetY, -1, -1) && ok;
    if (!ok) {
        delete_widgets();
        return -1;
    }
    response_ctrl_push_responder(&tally_responder);
    // The mask goes back to the frame alone on every init.
    mask = TALLY_INDICATOR_FRAME;
    initialized = true;
    update_active_state();
    return 0;
}

void tally_ctrl_uninit(void)
{
    if (!initialized)
        return;
    response_ctrl_remove_responder(&tally_responder);
    show_all(frame, false);
    show_all(brackets, false);
    msp430_set_leds(0, 0, 0);
    delete_widgets();
    active_level = 0;
    initialized = false;
}

void tally_ctrl_set_active_level(int level)
{
    active_level = level ? 1 : 0;
    if (initialized)
        update_active_state();
}

void tally_ctrl_set_indicators(int indicators)
{
    mask = indicators;
    if (initialized)
        update_active_state();
}
