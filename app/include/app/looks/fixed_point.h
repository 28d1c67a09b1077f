// Fixed-point helpers of the colour pipeline: 16.16 values, signed 64-bit
// products, and conversions that saturate instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// An int64 brought into int32 range, saturating at the limits.
inline int32_t fx_sat32(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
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
