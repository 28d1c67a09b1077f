// Fixed-point helpers of the colour pipeline: 16.16 values, signed 64-bit
// products, and conversions that saturate instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// An int64 brought into int32 range, saturating at the limits. It fits
// when its high word is the sign of its low one: a single comparison on the
// unit, where two 64-bit ones take several instructions each.
inline int32_t fx_sat32(int64_t v)
{
    const auto low = static_cast<int32_t>(v);
    if (static_cast<int32_t>(v >> 32) == low >> 31)
        return low;
    return v < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

// (a x b) >> 16 of two 16.16 values, the product in 64 bits.
inline int32_t fx_mul(int32_t a, int32_t b) { return fx_sat32((static_cast<int64_t>(a) * b) >> 16); }

// A double truncated toward zero: 0 for NaN, saturating at the int32 limits.
inline int32_t fx_trunc(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

// Division of 64-bit values by a constant without the library's 64-bit
// division, a call of a few hundred steps on the unit, which has no divide
// instruction. The quotient is the high word of a product with the
// reciprocal: with s = floor(log2(d)) and m = ceil(2^(64 + s) / d),
// floor(v * m / 2^(64 + s)) is floor(v / d) for every v below 2^63, since
// the rounding error v * (m * d - 2^(64 + s)) stays below 2^(64 + s).
struct fx_reciprocal {
    uint64_t m;
    int shift;
};

// The reciprocal of d > 1, no power of two (the quotient below must not be
// exact for the rounded-up value to be one more).
constexpr fx_reciprocal fx_reciprocal_of(uint64_t d)
{
    int s = 0;
    while ((d >> (s + 1)) != 0)
        s++;
    // Long division of 2^(64 + s) by d.
    uint64_t q = 0, r = 1;
    for (int i = 0; i < 64 + s; i++) {
        r <<= 1;
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
    }
    return {q + 1, s};
}

// The high 64 bits of a * b, from 32-bit halves.
constexpr uint64_t fx_mul_high(uint64_t a, uint64_t b)
{
    const uint64_t al = static_cast<uint32_t>(a), ah = a >> 32;
    const uint64_t bl = static_cast<uint32_t>(b), bh = b >> 32;
    const uint64_t lo = al * bl, mid1 = al * bh, mid2 = ah * bl;
    const uint64_t carry = ((lo >> 32) + static_cast<uint32_t>(mid1) + static_cast<uint32_t>(mid2)) >> 32;
    return ah * bh + (mid1 >> 32) + (mid2 >> 32) + carry;
}

// v / d, d given with its reciprocal r.
inline uint64_t fx_udiv(uint64_t v, fx_reciprocal r, uint64_t d)
{
    if (v >> 63 != 0)
        return v / d;
    return fx_mul_high(v, r.m) >> r.shift;
}

// v / d truncated toward zero, as C++ divides.
inline int64_t fx_sdiv(int64_t v, fx_reciprocal r, uint64_t d)
{
    if (v >= 0)
        return static_cast<int64_t>(fx_udiv(static_cast<uint64_t>(v), r, d));
    if (v == std::numeric_limits<int64_t>::min())
        return v / static_cast<int64_t>(d);
    return -static_cast<int64_t>(fx_udiv(static_cast<uint64_t>(-v), r, d));
}
