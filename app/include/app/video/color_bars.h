// HD colour bars in packed 4:2:2, studio range, for the colour-bars feature.
#pragma once

#include <cstdint>

// The bars' colours: 4 bands of up to 12 UYVY words (U, Y0, V, Y1 in
// memory; Y0 = Y1). Band 2's third segment is a luminance ramp instead.
extern const uint32_t color_bars_table[4][12];

// Fills width x height pixels of `buffer`, rows `stride` pixels apart (an
// odd stride is taken one lower).
void color_bars_draw(void *buffer, int width, int height, int stride);
