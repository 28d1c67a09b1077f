// What the vertical bars of the grade editor (the level bar and the scroll
// bar, 40 x 140) share: the black panel with its white frame, the green
// number box while focused, the outline around the bar (white while
// adjusting), and the number at the top. Main thread only.
#pragma once

#include "app/ui/widgets/widget_parts.h"

constexpr int kGaugeW = 40, kGaugeH = 140;

// The panel's rectangles with the outline at `outline`.
void gauge_rects(widget_t *widget, widget_rects *rects, rect_t outline, int focused, int adjusting);
// The number centred at the top, at full strength only when focused.
void gauge_number(widget_t *widget, element_t **element, font_t *font, int value, int focused);
