// Conversions of packed 4:2:2 pictures (UYVY: one 32-bit word per pixel
// pair, bytes U, Y0, V, Y1 in memory) between full-range BT.601 (JPEG),
// studio-range BT.601 and studio-range BT.709, to ARGB, and mirroring.
// No state: any thread. A picture of w x h pixels is w x h / 2 words.
#pragma once

#include <cstdint>

// `input` and `output` may be the same buffer.
void imgconv_uyvy_jpeg_to_uyvy_rec709_studio(uint8_t *input, int w, int h, uint8_t *output);
void imgconv_uyvy_rec709_studio_to_uyvy_jpeg(uint8_t *input, int w, int h, uint8_t *output);
// Two straight ARGB words (alpha << 24 | R << 16 | G << 8 | B) per input
// word; `output` holds w x h words.
void imgconv_uyvy_rec601_studio_to_rgb32_nonstudio_with_alpha(uint8_t *input, int w, int h, uint8_t *output,
                                                              uint8_t alpha);
// One colour as a studio BT.709 UYVY word, both pixels alike.
uint32_t imgconv_rgb_to_uyvy_rec709_studio_pix(int r, int g, int b);
// Copies a picture of `w32` words by `h` rows, mirrored as asked. `dest`
// and `src` may overlap (the flip then goes through a copy).
void imgconv_uyvy_flip(void *dest, const void *src, int w32, int h, int hflip, int vflip);
