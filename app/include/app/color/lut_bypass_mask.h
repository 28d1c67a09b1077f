// The run-length mask of the screen regions the FPGA shows without the
// screen LUT. Up to 32 rectangles become 12-bit codes in raster order
// (bits 10-0 the run length minus 1, bit 11 set inside a rectangle), two
// codes in three bytes: the first code's bits 11-4, then its bits 3-0 with
// the second's bits 11-8, then the second's bits 7-0. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "brenmar/display/rect.h"

// Starts a new mask for lines of `width` pixels, without rectangles.
void lut_bypass_mask_set_width(int width);
// Adds a rectangle (picture pixels), clipped at the left, right and top; 0
// when 32 have been added since the width was set (the rectangle is
// dropped), else 1.
int lut_bypass_mask_add_rect(const rect_t *rect);
// Encodes the rectangles into `buf` and fills the rest with padding runs;
// 1 when the whole picture fitted, 0 when the buffer filled up first or
// cannot hold one code. The rectangles are used up either way.
int lut_bypass_mask_render(uint8_t *buf, size_t len);
