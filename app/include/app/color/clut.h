// Colour processing for the FPGA's 3D colour LUTs: chains of steps that
// transform a colour triple, panel correction tables, and the evaluation of
// a chain on the 9 x 9 x 9 lattice packed in the FPGA's 12-bit format.
//
// A colour triple is three signed 16.16 values on the 8-bit scale (255.0 is
// full scale) in the order blue, green, red; values outside 0..255.0 are
// allowed between steps.
#pragma once

#include <cstddef>
#include <cstdint>

// One step of a chain; a chain ends with a step whose operation is NULL.
typedef void (*clut_step_fn)(int32_t *rgb, const void *arg);
typedef struct clut_step {
    clut_step_fn operation;
    const void *argument;
} clut_step_t;

// A correction table: N^3 points in the packed 12-bit format (component 0
// varying fastest), looked up with index = component >> (shift + 16).
typedef struct clut_table {
    const uint8_t *data;
    int size;
    int shift;
} clut_table_t;

enum {
    CLUT_LATTICE_SIZE = 9,
    CLUT_LATTICE_BYTES = 3281, // 9^3 points of 36 bits
    CLUT_TABLE_COUNT = 6,
    CLUT_TABLE_SIZE = 17,
    CLUT_TABLE_BYTES = 22109, // 17^3 points of 36 bits
};

// Bytes of the packed stream of N^3 points.
inline size_t clut_packed_bytes(int n) { return (static_cast<size_t>(n) * n * n * 36 + 7) / 8; }

// Runs the chain on every point of the N x N x N lattice (0, 256 / (N - 1),
// ... 256.0 per axis, component 2 slowest) and packs the results into `out`,
// which holds clut_packed_bytes(N) bytes.
void clut_lattice_build(const clut_step_t *chain, uint8_t *out, int n);

// Packs one component into a 12-bit field: 1/8 code value plus a bias of 4,
// clamped to -1024..3071 (two's complement in 12 bits).
unsigned clut_field(int32_t component);
// The three fields of point p of a packed stream.
void clut_unpack_point(const uint8_t *data, size_t p, unsigned fields[3]);

// Steps.
// `gains`: three 16.16 gains in component order (const int32_t[3]).
void clut_step_gains(int32_t *rgb, const void *gains);
// `levels`: {A, M} (const int32_t[2]); each component becomes
// ((c + ((A - 65536) << 8)) x M) >> 16.
void clut_step_levels(int32_t *rgb, const void *levels);
// `table`: a const clut_table_t *; trilinear lookup.
void clut_step_correction(int32_t *rgb, const void *table);

// The panel correction tables: 0 the identity, 1 to 5 the colour-space
// corrections of the panels (built on first use, any thread). NULL for an
// index outside 0..5.
const clut_table_t *clut_correction_table(int index);
