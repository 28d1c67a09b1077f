// The waveform scope: for every column of the picture, how often each
// 8-bit level of luminance, Cb or Cr occurs, drawn through an intensity
// ramp, optionally over a graticule with the 0-255 or the 0-100 IRE scale.
// Sizes: 0 small (320 wide), 1 full width, 2 full screen (zoomed x2).
//
// Threads: init, uninit and the setters on the main thread while the
// overlay thread is stopped; compute on the overlay thread.
#pragma once

#include "app/scopes/overlays.h"

extern const overlay_scope_t overlays_waveform;

// Loads the first background and builds the ramp; 0, or -1 when the
// background cannot be loaded.
int waveform_init(void);
void waveform_uninit(void);
// 0 luminance, 1 Cb, 2 Cr; other values are refused (logged, no change).
void waveform_set_style(int style);
// 0 "low" to 3 "highest"; other values are refused (logged, no change).
void waveform_set_resolution(int resolution);
