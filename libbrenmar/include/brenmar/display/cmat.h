// Colour matrices: 3 x 4 affine matrices in 16.16 fixed point (65536 = 1.0).
// Output component i = m[i][0] x0 + m[i][1] x1 + m[i][2] x2 + m[i][3]; the
// fourth column is an offset in 8-bit code values (16 codes = 16 << 16).
// Products are signed 64-bit, summed and shifted right by 16 without
// rounding, keeping the low 32 bits.
#pragma once

#include <cstdint>

typedef struct cmat {
    int32_t m[3][4];
} cmat_t;

// Size of a matrix packed for the FPGA.
#define CMAT_PACKED_SIZE 24

extern const cmat_t CMAT_IDENTITY;
// BT.709 studio-range (Y, Cb, Cr) to (R, G, B).
extern const cmat_t CMAT_YCBCR709_TO_RGB;

// out = a applied after b. `out` must be neither `a` nor `b`.
void cmat_compose(cmat_t *out, const cmat_t *a, const cmat_t *b);
// Every value, offsets included, times `s` (16.16).
void cmat_scale(cmat_t *out, const cmat_t *in, int32_t s);
// Adds `d` to the first row's offset.
void cmat_offset_luma(cmat_t *out, const cmat_t *in, int32_t d);
// Rotates by `angle` (1/65536 turns, low 16 bits used) and scales by `s` the
// chroma rows (1 and 2) of a (Y, Cb, Cr) matrix around the centre 128.
void cmat_chroma_adjust(cmat_t *out, const cmat_t *in, int32_t angle, int32_t s);
// Rotates the rows of an (R, G, B) matrix about the grey axis by `angle`
// (1/65536 turns), scaled by `scale`; the offsets are rotated as well.
void cmat_hue_rotate(cmat_t *out, const cmat_t *in, int32_t angle, int32_t scale);

// The FPGA's form: twelve little-endian 16-bit words in row order; gains in
// units of 1/2048, rounded; offsets in 1/16 code values, (m + 8192) >> 12,
// the bias the FPGA's offset stage expects.
void cmat_pack(const cmat_t *m, unsigned char out[CMAT_PACKED_SIZE]);
// cmat_send, which loads a matrix into the FPGA, is the FPGA driver's
// (brenmar/devices/fpga.h).

// The picture adjustments as the colour pipeline stores them from a
// property value v of 0..100: brightness ((v - 50) << 16) / 200 + 65536,
// contrast and saturation (v << 16) / 50, hue ((v - 50) << 16) / 250 in
// 1/65536 turns.
int32_t cmat_brightness_value(int v);
int32_t cmat_gain_value(int v);
int32_t cmat_hue_value(int v);

// The screen matrix from the stored adjustments: saturation around the
// chroma centre, brightness on Y, the BT.709 conversion, contrast on the RGB
// result (around black) and last the hue rotation. The initial values
// (65536, 65536, 65536, 0) give CMAT_YCBCR709_TO_RGB.
void cmat_build_screen(cmat_t *out, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue);
