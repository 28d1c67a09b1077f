// The luma histogram: how often each 8-bit luma level occurs, one bar per
// level scaled to the fullest level, optionally over a graticule.
// Sizes: 0 small (256 wide, placed at the slot's location), 1 full width
// and 2 full screen (zoomed x2), both 1280 wide or as wide as the picture
// when that is narrower.
//
// Threads: as the waveform's.
#pragma once

#include "app/scopes/overlays.h"

extern const overlay_scope_t overlays_lumahistogram;

// Loads the background of size 0; 0, or -1 when it cannot be loaded.
int lumahistogram_init(void);
void lumahistogram_uninit(void);
