// The screen regions shown without the screen look (the LUT bypass): the
// grade and look editors' before/after comparison. The regions, a split of
// the screen into halves and the picture's flips become the FPGA's bypass
// mask when lut_bypass_update runs. Main thread only.
#pragma once

#include "brenmar/display/rect.h"

// Creates the empty region list (start-up, hardware phase).
void lut_bypass_init(void);
// Frees the regions; nothing when not initialised.
void lut_bypass_uninit(void);
// A copy of `rect` (screen pixels) joins the regions; the mask is not sent.
void lut_bypass_add_rect(const rect_t *rect);
// Drops every region; the mask is not sent.
void lut_bypass_clear_rects(void);
// One half of the picture (the left, or the right while it is flipped
// horizontally) without the look; sends the mask when it changes.
void lut_bypass_set_split(int on);
int lut_bypass_get_split(void);
// The picture's flips, which mirror the regions; sends the mask when
// either changes.
void lut_bypass_set_flip(int horizontal, int vertical);
// Builds the mask of the regions and sends it to the FPGA.
void lut_bypass_update(void);
