// What tests of menu screens share: input handed to the responder stack as
// the main loop hands it on, and the widgets on the panel read back in
// reading order.
#pragma once

#include <vector>

#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"

// One user-input event stamped with the platform clock; what the
// responders made of it.
int menu_input_offer(enum event_type type);
// The shown widgets of `w` x `h` (any size when 0), top to bottom, then
// left to right.
std::vector<widget_t *> menu_input_shown(int w, int h);
// The focused one among them, or nullptr.
widget_t *menu_input_focused(const std::vector<widget_t *> &widgets);
