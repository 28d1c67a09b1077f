// The vectorscope: every sampled pixel's (Cb, Cr) as a dot, Cb growing to
// the right and Cr upward, brighter the more often it is hit, optionally
// over a graticule with the target boxes of the 75 % colour bars and the
// skin-tone line. Zoomed (200 %), it shows the middle half of both axes.
// Sizes: 0 256 x 256, 1 512 x 512, 2 768 x 768.
//
// Threads: as the waveform's.
#pragma once

#include "app/scopes/overlays.h"

extern const overlay_scope_t overlays_ycbcrvectorscope;

// Allocates the background buffer (once; like every allocation of a fixed
// size, a failure ends the program) and loads the background of size 0
// unzoomed; 0 (a missing background is only logged).
int ycbcrvectorscope_init(void);
void ycbcrvectorscope_uninit(void);
// 200 % zoom on (non-zero) or off; loads the matching background.
void ycbcrvectorscope_set_zoom(int on);
