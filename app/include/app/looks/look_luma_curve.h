// The grade node's luma curve: with s, m, h and o the shadows, midtones,
// highlights and overall luma in percent,
//   Y1 = truncate((o + s + (1 - s + h) * pow(Y0 * 2^-24, 1 - m)) * 2^24)
// in double precision, truncated toward zero, 0 for NaN, saturated at the
// int32 limits. The unit has no floating-point hardware, where that pow
// alone costs thousands of instructions, so there the curve is computed in
// integers and the double expression is evaluated only for the few inputs
// whose result the integers cannot settle: the result is always the double
// expression's, bit for bit. Where floating point is in hardware, the
// double expression is the cheaper and is used throughout.
#pragma once

#include <cstdint>

// Luma adjustments in percent, each already clamped to -1600..1600.
struct look_luma_curve_t {
    int shadows;
    int midtones;
    int highlights;
    int overall;
};

// Y1 of Y0 (luma in 16.16, 255.0 = 0xFF0000), exactly as the double
// expression gives it.
int32_t look_luma_curve(const look_luma_curve_t &curve, int64_t y0);

// A curve with the constants of its integer form worked out, for applying
// one curve to many samples (a grade node to every sample of a look). Set
// by look_luma_curve_form; the fields after the curve are its own.
struct look_luma_curve_form_t {
    look_luma_curve_t curve;
    bool neutral;      // every adjustment 0: Y1 is Y0
    bool settles;      // the factor 1 - s + h is not 0
    bool b_negative;   // 1 - s + h < 0
    bool e_negative;   // 1 - m < 0
    bool e_fraction;   // 1 - m is not a whole number
    bool zero_settles; // Y1 of Y0 = 0 is at_zero
    int32_t at_zero;
    uint32_t abs_b100; // |1 - s + h| x 100
    uint32_t margin_a; // (|o + s| + 1) 2^-36 in units of 2^-48, rounded up
    uint64_t e_ln2;    // |1 - m| / ln(2) in 58 fraction bits
    int64_t a;         // o + s in 48 fraction bits
};

look_luma_curve_form_t look_luma_curve_form(const look_luma_curve_t &curve);

// The same as look_luma_curve(form.curve, y0).
int32_t look_luma_curve_apply(const look_luma_curve_form_t &form, int64_t y0);

// The double expression itself.
int32_t look_luma_curve_double(const look_luma_curve_t &curve, int64_t y0);

// Y1 from integer arithmetic alone: true with *y1 set when the result is
// certain; false when Y0 is 0 with an exponent 1 - m of 0 or below or a
// whole value of o + s, or negative with a whole exponent (unless the curve
// is neutral), the curve's factor 1 - s + h is zero, or the value lies too
// close to a truncation boundary to tell.
bool look_luma_curve_integer(const look_luma_curve_t &curve, int64_t y0, int32_t *y1);
