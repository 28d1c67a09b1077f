// Premultiplying and blending of 32-bit ARGB pixels (0xAARRGGBB), and
// compositing of rectangles of 32-bit surfaces. No state: any thread, as
// long as no two threads write the same surface.
#pragma once

#include <SDL.h>
#include <cstddef>
#include <cstdint>

// Premultiplication of the source, and of the destination and result.
enum comp_type {
    COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT = 0,
    COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT = 1,
    COMP_TYPE_NONPMULT_SRC_NONPMULT_DST_NONPMULT_OUT = 2,
};

// Row `y` of a 4-byte-per-pixel surface. Its rows start on a 4-byte
// boundary (SDL aligns the pixels and pads the pitch to a multiple of 4),
// which a cast from the byte pointer would not show the compiler.
inline uint32_t *comp_surface_row(SDL_Surface *s, int y)
{
    void *row = static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    return static_cast<uint32_t *>(row);
}

uint32_t comp_premultiply_pix(uint32_t pixel);
// `src` drawn over `dst`.
uint32_t comp_blend_pix(uint32_t dst, uint32_t src, enum comp_type type);
// `src` with its alpha scaled by alpha_factor / 255 drawn over `dst`.
uint32_t comp_blend_pix_with_alpha_factor(uint32_t dst, uint32_t src, int alpha_factor, enum comp_type type);

// Fills (stomp, or an opaque result) or blends a rectangle of `dst` with a
// straight ARGB colour whose alpha is scaled by alpha_factor / 255.
// `premult_dst` says whether `dst` holds premultiplied pixels. The
// rectangle is clipped to the surface.
void comp_color(uint32_t color, SDL_Surface *dst, int dstx, int dsty, int dstw, int dsth, int alpha_factor, int stomp,
                int premult_dst);
// Copies (stomp) or blends the rectangle {srcx, srcy, srcw, srch} of `src`
// onto `dst` at (dstx, dsty), clipped to both surfaces.
void comp_surface(SDL_Surface *src, SDL_Surface *dst, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
                  int alpha_factor, int stomp, enum comp_type type);
