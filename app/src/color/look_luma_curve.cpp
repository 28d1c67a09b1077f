// The luma curve in integers, with the double expression as the referee.
//
// With a = (o + s), b = (1 - s + h) and e = (1 - m) as exact fractions
// (integers over 100) and x = Y0 * 2^-24, the integers give
// F = (a + b * x^e) * 2^48 (Y1 with 24 fraction bits). The double
// expression's value V differs from the exact one by the roundings of s, m,
// h, o and of 1 - m (e is off by at most 2^-48.4, so x^e by a relative
// 2^-44.3 for x in [2^-24, 2^7)), pow's error (below one unit in the last
// place, 2^-52) and the three operations: |V - exact| stays below
// 2^-46 + |b| x^e 2^-44 + x^e 2^-47 (in units of the value, b's own
// rounding included). The integers' x^e is within a relative 2^-42 (log2 and
// exponent held in 46 fraction bits, the rest near 2^-50). So
// |V - F 2^-48| < 2^-45 + |b| x^e 2^-39.5, as |b| >= 0.01 whenever b is not
// zero. The margin below, (|a| + |b| x^e + 1) 2^-36, is more than ten times
// that: where the truncations of F - margin and F + margin agree, the
// double expression's truncation is the same value, since truncation is
// monotonic. Elsewhere the double expression is evaluated: for about one
// input in a hundred, and for every input of a curve whose exact value is
// a whole number wherever it is, such as the flat one (exponent 0).
#include "app/color/look_luma_curve.h"

#include <cmath>

#include "app/looks/fixed_point.h"

namespace
{

constexpr fx_reciprocal kHundredth = fx_reciprocal_of(100);

// log2 of the mantissa m in [1, 2) goes through c = 1 / (1 + (i + 0.5) / 256)
// for the top eight fraction bits i: m c = 1 + r with |r| < 2^-9, and
// log2(m) = log2(1 + r) - log2(c). exp2 of a fraction goes through
// 2^(k / 64) for its top six bits and a series for the rest.
struct curve_tables {
    uint32_t recip[256];     // c in 32 fraction bits (2^31 < c < 2^32)
    uint64_t minus_log[256]; // -log2(c) in 62 fraction bits
    uint64_t exp2[64];       // 2^(k / 64) in 62 fraction bits

    curve_tables()
    {
        for (int i = 0; i < 256; i++) {
            const uint64_t d = 513 + 2 * static_cast<uint64_t>(i);
            recip[i] = static_cast<uint32_t>(((uint64_t{1} << 42) / d + 1) / 2);
            minus_log[i] = static_cast<uint64_t>(std::llround(-std::log2(recip[i] * 0x1p-32) * 0x1p62));
        }
        for (int k = 0; k < 64; k++)
            exp2[k] = static_cast<uint64_t>(std::llround(std::exp2(k / 64.0) * 0x1p62));
    }
};

const curve_tables &tables()
{
    static const curve_tables t;
    return t;
}

// (a * b) / 2^64 of signed values, truncated toward zero.
int64_t mul_high_signed(int64_t a, int64_t b)
{
    const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    const auto h = static_cast<int64_t>(fx_mul_high(ua, ub));
    return (a < 0) != (b < 0) ? -h : h;
}

// log2(y) in 46 fraction bits for y >= 1, within 2^-46.
int64_t log2_q46(uint32_t y)
{
    const curve_tables &t = tables();
    const int top = 31 - __builtin_clz(y);
    const uint32_t u = y << (31 - top); // m 2^31
    const unsigned i = (u >> 23) & 0xFF;
    // m c 2^63 and r 2^64 (|r| < 2^-9 keeps it far from the limits).
    const uint64_t mc = static_cast<uint64_t>(u) * t.recip[i];
    const int64_t r = static_cast<int64_t>(mc - (uint64_t{1} << 63)) * 2;
    // ln(1 + r) = r (1 - r (1/2 - r (1/3 - r (1/4 - r / 5)))), 62 fraction
    // bits; the next term, r^6 / 6, is below 2^-56.
    constexpr int64_t one = int64_t{1} << 62;
    int64_t p = one / 5;
    p = one / 4 - mul_high_signed(r, p);
    p = one / 3 - mul_high_signed(r, p);
    p = one / 2 - mul_high_signed(r, p);
    p = one - mul_high_signed(r, p);
    const int64_t ln = mul_high_signed(r, p);
    constexpr int64_t inv_ln2 = 0x5C551D94AE0BF85E;      // 1 / ln(2), 62 fraction bits
    const int64_t log_1r = mul_high_signed(ln, inv_ln2); // 60 fraction bits
    const int64_t frac = static_cast<int64_t>(t.minus_log[i] >> 2) + log_1r;
    return (static_cast<int64_t>(top) << 46) + (frac >> 14);
}

// 2^f for 0 <= f < 1 given in 46 fraction bits, in 62 fraction bits.
uint64_t exp2_frac_q62(uint64_t f)
{
    const curve_tables &t = tables();
    const unsigned k = static_cast<unsigned>(f >> 40);
    // w = (f mod 2^-6) ln(2) < 2^-6.5, 64 fraction bits.
    constexpr uint64_t ln2 = 0xB17217F7D1CF79AC; // ln(2), 64 fraction bits
    const uint64_t w = fx_mul_high((f & ((uint64_t{1} << 40) - 1)) << 18, ln2);
    // e^w = 1 + w (1 + w (1/2 + w (1/6 + w (1/24 + w (1/120 + w / 720))))),
    // 63 fraction bits; the next term is below 2^-57.
    constexpr uint64_t one = uint64_t{1} << 63;
    uint64_t q = one / 720;
    q = one / 120 + fx_mul_high(w, q);
    q = one / 24 + fx_mul_high(w, q);
    q = one / 6 + fx_mul_high(w, q);
    q = one / 2 + fx_mul_high(w, q);
    q = one + fx_mul_high(w, q);
    const uint64_t em1 = fx_mul_high(w, q); // e^w - 1, 63 fraction bits
    return t.exp2[k] + fx_mul_high(t.exp2[k], em1 << 1);
}

// A value with 24 fraction bits truncated toward zero and saturated, as the
// double expression's conversion does.
int32_t trunc_q24(int64_t v)
{
    const int64_t whole = v >= 0 ? v >> 24 : -((-v) >> 24);
    return fx_sat32(whole);
}

} // namespace

int32_t look_luma_curve_double(const look_luma_curve_t &curve, int64_t y0)
{
    double s = curve.shadows / 100.0, m = curve.midtones / 100.0, h = curve.highlights / 100.0,
           o = curve.overall / 100.0;
    return fx_trunc((o + s + (1 - s + h) * std::pow(static_cast<double>(y0) * (1.0 / 16777216.0), 1 - m)) * 16777216.0);
}

bool look_luma_curve_integer(const look_luma_curve_t &curve, int64_t y0, int32_t *y1)
{
    // pow of zero or a negative base and the factor 0 (whose double may be
    // a tiny non-zero residue) are left to the double expression.
    if (curve.shadows == 0 && curve.midtones == 0 && curve.highlights == 0 && curve.overall == 0) {
        // The neutral curve: exactly x, and Y0 is within the int32 range.
        *y1 = fx_sat32(y0);
        return true;
    }
    const int64_t nb = 100 - curve.shadows + curve.highlights; // b 100
    if (y0 <= 0 || y0 > INT32_MAX || nb == 0)
        return false;
    const int64_t na = curve.overall + curve.shadows; // a 100
    const int64_t ne = 100 - curve.midtones;          // e 100

    // e log2(x) in 46 fraction bits: |ne log2(x)| < 1700 * 24 * 2^46 < 2^62.
    const int64_t log2x = log2_q46(static_cast<uint32_t>(y0)) - (int64_t{24} << 46);
    const int64_t t = fx_sdiv(ne * log2x, kHundredth, 100);
    const int64_t whole = t >> 46; // floor

    // b x^e (2^48) = nb 2^(t mod 1) (2^48) 2^whole / 100.
    if (whole > 20) {
        // |b| x^e > 0.01 2^21: far beyond the int32 range whatever a is.
        *y1 = nb > 0 ? INT32_MAX : INT32_MIN;
        return true;
    }
    const uint64_t mant = exp2_frac_q62(static_cast<uint64_t>(t - (whole << 46))) >> 14; // < 2^49
    int64_t term = fx_sdiv(nb * static_cast<int64_t>(mant), kHundredth, 100);            // < 2^55
    if (whole >= 0) {
        const int64_t limit = int64_t{1} << (61 - whole);
        if (term >= limit || term <= -limit) {
            // |b| x^e >= 2^13.
            *y1 = nb > 0 ? INT32_MAX : INT32_MIN;
            return true;
        }
        term *= int64_t{1} << whole;
    } else {
        term >>= -whole < 62 ? -whole : 62;
    }
    const int64_t a = fx_sdiv(na * (int64_t{1} << 48), kHundredth, 100); // |a| < 2^60
    const int64_t value = a + term;
    const int64_t margin = (((term < 0 ? -term : term) + (a < 0 ? -a : a) + (int64_t{1} << 48)) >> 36) + 4;
    const int32_t lo = trunc_q24(value - margin), hi = trunc_q24(value + margin);
    if (lo != hi)
        return false;
    *y1 = lo;
    return true;
}

#ifdef __SOFTFP__
namespace
{

// The double expression where 1 - m is 1: pow(x, 1) is x itself (pow is
// within 0.52 units in the last place, so an exactly representable power
// comes out exact), and the soft-float pow is not worth calling for it.
int32_t curve_double_unit_exponent(const look_luma_curve_t &curve, int64_t y0)
{
    double s = curve.shadows / 100.0, h = curve.highlights / 100.0, o = curve.overall / 100.0;
    return fx_trunc((o + s + (1 - s + h) * (static_cast<double>(y0) * (1.0 / 16777216.0))) * 16777216.0);
}

} // namespace
#endif

int32_t look_luma_curve(const look_luma_curve_t &curve, int64_t y0)
{
    // With floating point in hardware the double expression is the cheaper.
#ifdef __SOFTFP__
    int32_t y1;
    if (look_luma_curve_integer(curve, y0, &y1))
        return y1;
    if (curve.midtones == 0)
        return curve_double_unit_exponent(curve, y0);
#endif
    return look_luma_curve_double(curve, y0);
}
