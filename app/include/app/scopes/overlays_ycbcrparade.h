// The YCbCr parade: three waveforms side by side (Y, Cb and Cr, reversed
// when mirrored), each over a third of the picture's columns.
// Sizes: 1 full width and 2 full screen (zoomed x2).
//
// Threads: as the waveform's.
#pragma once

#include "app/scopes/overlays.h"

extern const overlay_scope_t overlays_ycbcrparade;

// Loads the background; 0, or -1 when it cannot be loaded.
int ycbcrparade_init(void);
void ycbcrparade_uninit(void);
