// The 3D lookup table shared by looks, the colour pipeline and the
// exporters. The text LUT reader is in "app/looks/lut_reader.h".
#pragma once

#include <cstdint>
#include <mutex>

// Samples are signed 32-bit fixed point in which 2^30 is the top of the
// source's value range. Each entry holds three components in the order
// blue, green, red; the entry of (red i, green j, blue k) is at
// (i x N + j) x N + k, so blue varies fastest. Axis positions, when present,
// use the same scale, rise strictly, and serve all three axes.
//
// Ownership: lut_new gives one reference; every holder takes one with
// lut_ref and drops it with lut_unref, and the last drop frees the table.
// The lock guards the count only: samples never change once loaded, so any
// thread may read them without it.
typedef struct lut {
    int refs;
    std::mutex lock;
    int size;            // N, points per axis
    int bits;            // value bits of the source; 0 for values in 0..1
    int *axis_positions; // N values, or NULL for an even grid
    int *samples;        // 3 x N^3 values
} lut_t;

// A table without samples, one reference; NULL when out of memory.
lut_t *lut_new(void);
// Takes a reference (any thread); gives `lut`, NULL for NULL.
lut_t *lut_ref(lut_t *lut);
// Drops a reference (any thread); the last one frees the table. NULL does
// nothing.
void lut_unref(lut_t *lut);

// Gives an empty table `entries` sample entries (and N axis positions when
// `positions` is non-zero), zeroed, and sets its size. 0, or -1 when out of
// memory or when the table already holds samples.
int lut_alloc(lut_t *lut, int size, int entries, int positions);

// Maps a colour triple (blue, green, red; 16.16 on the 8-bit scale, the
// grid spanning 0 to 256.0) in place through the table by trilinear
// interpolation. `lut` is a const lut_t * or NULL; NULL, or a table without
// samples, leaves the triple unchanged. Usable as a colour-processing step.
void lut_apply(int32_t *rgb, const void *lut);
