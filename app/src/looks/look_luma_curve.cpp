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
// rounding included). The integers write |b| x^e as |100 b| 2^u with
// u = (e / ln(2)) ln(x) - log2(100): ln(x) is within 2^-49.5, so u within
// 2^-44.8 (|e| / ln(2) < 24.6, the factor itself and the product within
// 2^-50), 2^u within a relative 2^-47.5 of 2^(its u), and |b| x^e within a
// relative 2^-44.5 (the most seen is 2^-45.9); a is within 2^-45. So
// |V - F 2^-48| < 2^-44 + |b| x^e 2^-40, as |b| >= 0.01 whenever b is not
// zero. The margin below, (|a| + |b| x^e + 1) 2^-36, is more than ten times
// that: where every value within the margin of F 2^-48 truncates alike,
// the double expression's truncation is that value, since truncation is
// monotonic. Elsewhere the double expression is evaluated: for about one
// input in a hundred, and for every input of a curve whose exact value is
// a whole number wherever it is, such as the flat one (exponent 0).
#include "app/looks/look_luma_curve.h"

#include <cmath>

#include "app/looks/fixed_point.h"

namespace
{

// ln of the mantissa m in [1, 2) goes through c = 1 / (1 + (i + 0.5) / 256)
// for its top eight fraction bits i: m c = 1 + r with |r| < 2^-9, and
// ln(m) = ln(1 + r) - ln(c). 2^f goes through 2^(k / 256) for the top eight
// bits k of the fraction and a series for the rest. The tables are worked
// out by the compiler: the unit has no floating point to build them with at
// start-up, and a guarded local static costs a library call on every use
// there (ARMv5 has no barrier instruction to check the guard inline).
struct curve_tables {
    uint32_t recip[256];    // c in 32 fraction bits (2^31 < c < 2^32)
    uint64_t minus_ln[256]; // -ln(c) in 63 fraction bits, within 2^-58
    uint64_t exp2[256];     // 2^(k / 256) in 62 fraction bits, within 2^-59
};

// (a b) / 2^62 of two values below 2^63, rounded.
constexpr uint64_t mul_q62(uint64_t a, uint64_t b)
{
    const uint64_t high = fx_mul_high(a, b), low = a * b;
    return ((high << 2) | (low >> 62)) + ((low >> 61) & 1);
}

constexpr curve_tables make_curve_tables()
{
    // 2^(2^j / 256) in 62 fraction bits, j = 0..7.
    constexpr uint64_t powers[8] = {0x402C6BE96AF2FB58, 0x4058F6A7ECCCD5B6, 0x40B268F9DE0183BA, 0x4166C34C5615D0EC,
                                    0x42D561B3E6243D8A, 0x45CAE0F1F545EB73, 0x4C1BF828C6DC54B8, 0x5A827999FCEF3242};
    curve_tables t{};
    for (int i = 0; i < 256; i++) {
        const uint64_t d = 513 + 2 * static_cast<uint64_t>(i);
        const uint64_t c = ((uint64_t{1} << 42) / d + 1) / 2;
        t.recip[i] = static_cast<uint32_t>(c);
        // -ln(c) = 2 atanh(z) = 2 (z + z^3 / 3 + z^5 / 5 + ...) with
        // z = (1 - c) / (1 + c) < 1/3, z in 64 fraction bits by long division.
        const uint64_t num = (uint64_t{1} << 32) - c, den = (uint64_t{1} << 32) + c;
        uint64_t z = 0, rem = num;
        for (int bit = 0; bit < 64; bit++) {
            rem <<= 1;
            z <<= 1;
            if (rem >= den) {
                rem -= den;
                z |= 1;
            }
        }
        const uint64_t z2 = fx_mul_high(z, z);
        uint64_t sum = z, power = z;
        for (uint64_t n = 3; power != 0; n += 2) {
            power = fx_mul_high(power, z2);
            sum += power / n;
        }
        t.minus_ln[i] = sum; // 2 atanh(z) in 63 fraction bits
        uint64_t e = uint64_t{1} << 62;
        for (int j = 0; j < 8; j++)
            if ((i >> j) & 1)
                e = mul_q62(e, powers[j]);
        t.exp2[i] = e;
    }
    return t;
}

constexpr curve_tables kTables = make_curve_tables();

constexpr uint64_t kLn2Q64 = 0xB17217F7D1CF79AC;           // ln(2), 64 fraction bits
constexpr int64_t kLn2Q58 = 199786072581291495;            // ln(2), 58 fraction bits
constexpr uint64_t kInvHundredLn2Q64 = 266130261956886450; // 1 / (100 ln(2)), 64 fraction bits
constexpr int64_t kLog2HundredQ52 = 29921268260572613;     // log2(100), 52 fraction bits
constexpr int64_t kHundredthQ57 = 1441151880758559;        // 1 / 100, 57 fraction bits
// ln(2)^i / i! for i = 2 (34 fraction bits), 3 and 4 (32 fraction bits).
constexpr uint32_t kExpC2Q34 = 4127059964, kExpC3Q32 = 238388332, kExpC4Q32 = 41309550;

// (a b) / 2^64 for a, b < 2^63 from three of the four word products: at
// most 3 below the exact quotient.
uint64_t mul_high_approx(uint64_t a, uint64_t b)
{
    const uint64_t al = static_cast<uint32_t>(a), ah = a >> 32;
    const uint64_t bl = static_cast<uint32_t>(b), bh = b >> 32;
    return ah * bh + ((ah * bl) >> 32) + ((al * bh) >> 32);
}

// ln(y 2^-24) in 58 fraction bits for 1 <= y < 2^31, within 2^-49.5.
int64_t ln_x_q58(uint32_t y)
{
    const curve_tables &t = kTables;
    const int top = 31 - __builtin_clz(y);
    const uint32_t u = y << (31 - top); // m 2^31
    const unsigned i = (u >> 23) & 0xFF;
    // r 2^63, exact.
    const auto r = static_cast<int64_t>(static_cast<uint64_t>(u) * t.recip[i] - (uint64_t{1} << 63));
    const bool negative = r < 0;
    const uint64_t abs_r = negative ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    // ln(1 + r) = r - r^2 / 2 + r^3 (1/3 - r / 4 + r^2 / 5) - ..., where the
    // next term, r^6 / 6, is below 2^-56 and the last factor needs no more
    // than 32 bits. |r| 2^41 fits a word; its square falls short of r^2 by
    // less than 2^-49.
    const auto r41 = static_cast<uint32_t>(abs_r >> 22);
    const uint64_t square = uint64_t{r41} * r41;                                 // r^2 2^82
    const auto square50 = static_cast<uint32_t>(square >> 32);                   // r^2 2^50
    const auto cube59 = static_cast<uint32_t>((uint64_t{square50} * r41) >> 32); // |r|^3 2^59
    const uint32_t quarter = r41 >> 11;                                          // |r| / 4, 2^32
    const uint32_t p = (negative ? 0x55555555 + quarter : 0x55555555 - quarter) + (square50 >> 18) / 5;
    const auto tail = static_cast<int64_t>((uint64_t{cube59} * p) >> 28); // |r^3 p| 2^63
    const int64_t ln_1r = r - static_cast<int64_t>(square >> 20) + (negative ? -tail : tail);
    const int64_t ln_m = static_cast<int64_t>(t.minus_ln[i]) + ln_1r; // 63 fraction bits
    return (top - 24) * kLn2Q58 + (ln_m >> 5);
}

// 2^f for 0 <= f < 1 given in 52 fraction bits, in 50 fraction bits
// (relative error below 2^-48).
uint64_t exp2_q50(uint64_t f)
{
    const curve_tables &t = kTables;
    const auto k = static_cast<unsigned>(f >> 44);
    // The rest, g < 2^-8: 2^g - 1 = g (ln(2) + g (c2 + g (c3 + g c4))) with
    // ci = ln(2)^i / i!, the next term below 2^-49.5; the inner factors need
    // g only to 40 bits.
    const uint64_t g = f & ((uint64_t{1} << 44) - 1);
    const auto g40 = static_cast<uint32_t>(g >> 12);
    uint32_t q = kExpC3Q32 + static_cast<uint32_t>((uint64_t{g40} * kExpC4Q32) >> 40); // 2^32
    q = kExpC2Q34 + static_cast<uint32_t>((uint64_t{g40} * q) >> 38);                  // 2^34
    const uint64_t s = kLn2Q64 + ((uint64_t{g40} * q) >> 10);                          // 2^64
    // g s in 64 fraction bits, from g = gh 2^32 + gl and the top word of s.
    const uint64_t gh = g >> 32, gl = static_cast<uint32_t>(g), sh = s >> 32, sl = static_cast<uint32_t>(s);
    const uint64_t em1 = ((gh * sh) << 12) + ((gh * sl) >> 20) + ((gl * sh) >> 20);
    const uint64_t base = t.exp2[k];
    return (base + mul_high_approx(base, em1)) >> 12;
}

} // namespace

int32_t look_luma_curve_double(const look_luma_curve_t &curve, int64_t y0)
{
    double s = curve.shadows / 100.0, m = curve.midtones / 100.0, h = curve.highlights / 100.0,
           o = curve.overall / 100.0;
    return fx_trunc((o + s + (1 - s + h) * std::pow(static_cast<double>(y0) * (1.0 / 16777216.0), 1 - m)) * 16777216.0);
}

namespace
{

[[gnu::always_inline]] inline look_luma_curve_form_t form_of(const look_luma_curve_t &curve)
{
    look_luma_curve_form_t f{};
    f.curve = curve;
    f.neutral = curve.shadows == 0 && curve.midtones == 0 && curve.highlights == 0 && curve.overall == 0;
    const int nb = 100 - curve.shadows + curve.highlights; // b 100
    const int ne = 100 - curve.midtones;                   // e 100
    // The factor 0, whose double may be a tiny non-zero residue, is left to
    // the double expression.
    f.settles = nb != 0;
    f.b_negative = nb < 0;
    f.abs_b100 = static_cast<uint32_t>(nb < 0 ? -nb : nb);
    f.e_negative = ne < 0;
    f.e_fraction = ne % 100 != 0;
    // At black a positive power is 0 and the value o + s, exactly k / 100
    // with k = o + s in percent. Unless k 2^24 / 100 is a whole number, it
    // lies at least 1/25 from one, far beyond the double's error, and the
    // double truncates as the exact value does; k = 0 is exactly 0 there
    // too (o / 100 and -o / 100 round alike). Other whole numbers are left
    // to the double, which may land just below.
    const int k = curve.overall + curve.shadows;
    f.zero_settles = ne > 0 && (k % 25 != 0 || k == 0);
    f.at_zero = static_cast<int32_t>((int64_t{k} << 22) / 25);
    const uint64_t abs_ne = static_cast<uint32_t>(ne < 0 ? -ne : ne);
    f.e_ln2 = ((abs_ne * (kInvHundredLn2Q64 >> 32)) << 26) + ((abs_ne * static_cast<uint32_t>(kInvHundredLn2Q64)) >> 6);
    f.a = ((curve.overall + curve.shadows) * kHundredthQ57) >> 9;
    const uint64_t abs_a = f.a < 0 ? 0 - static_cast<uint64_t>(f.a) : static_cast<uint64_t>(f.a);
    f.margin_a = static_cast<uint32_t>(abs_a >> 36) + (1u << 12) + 2;
    return f;
}

// Inlined into each caller, so that a form made for one sample stays in
// registers.
[[gnu::always_inline]] inline bool form_integer(const look_luma_curve_form_t &form, int64_t y0, int32_t *y1)
{
    if (form.neutral) {
        // Exactly x, and Y0 is within the int32 range.
        *y1 = fx_sat32(y0);
        return true;
    }
    // A negative base's power is NaN unless the exponent is whole, and the
    // curve gives NaN as 0. Dark colours pushed below black by one grade
    // node meet this in the next.
    if (y0 < 0 && form.e_fraction) {
        *y1 = 0;
        return true;
    }
    if (y0 == 0 && form.zero_settles) {
        *y1 = form.at_zero;
        return true;
    }
    // Other powers of zero, and a negative base's whole powers, are left to
    // the double expression.
    if (y0 <= 0 || y0 > INT32_MAX || !form.settles)
        return false;

    // |b| x^e = |b 100| 2^u with u = e log2(x) - log2(100)
    // = (e / ln(2)) ln(x) - log2(100), in 52 fraction bits (|u| < 2^9).
    const int64_t ln_x = ln_x_q58(static_cast<uint32_t>(y0));
    const auto e_log2x = static_cast<int64_t>(mul_high_approx(form.e_ln2, ln_x < 0 ? 0 - ln_x : ln_x));
    const int64_t u = (form.e_negative != (ln_x < 0) ? -e_log2x : e_log2x) - kLog2HundredQ52;
    const int64_t whole = u >> 52; // floor
    if (whole >= 13) {
        // |b| x^e >= 2^13: beyond the int32 range whatever a is, as for the
        // double.
        *y1 = form.b_negative ? INT32_MIN : INT32_MAX;
        return true;
    }
    // |b| x^e 2^48.
    uint64_t term = form.abs_b100 * exp2_q50(static_cast<uint64_t>(u) & ((uint64_t{1} << 52) - 1));
    if (whole > 2) {
        if (term >= uint64_t{1} << (63 - whole)) {
            *y1 = form.b_negative ? INT32_MIN : INT32_MAX;
            return true;
        }
        term <<= whole - 2;
    } else {
        term >>= 2 - whole < 63 ? 2 - whole : 63;
    }
    const int64_t value = form.b_negative ? form.a - static_cast<int64_t>(term) : form.a + static_cast<int64_t>(term);
    // (|a| + |b| x^e + 1) 2^-36, in units of 2^-48 and rounded up.
    const uint32_t margin = static_cast<uint32_t>(term >> 36) + form.margin_a;
    // Every value within the margin truncates alike when the truncation
    // steps (multiples of 2^-24) on either side of the value are further
    // than the margin, when the nearest ones on either side of zero are
    // (all truncate to 0), or when all of them are beyond the int32 range.
    const uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (mag >= (uint64_t{1} << 55) + margin) {
        *y1 = value < 0 ? INT32_MIN : INT32_MAX;
        return true;
    }
    const uint32_t step = static_cast<uint32_t>(mag) & 0xFFFFFF;
    const auto truncated = static_cast<int32_t>(mag >> 24);
    if (step + margin >= 0x1000000 || (step < margin && truncated != 0))
        return false;
    *y1 = value < 0 ? -truncated : truncated;
    return true;
}

} // namespace

look_luma_curve_form_t look_luma_curve_form(const look_luma_curve_t &curve) { return form_of(curve); }

bool look_luma_curve_integer(const look_luma_curve_t &curve, int64_t y0, int32_t *y1)
{
    return form_integer(form_of(curve), y0, y1);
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

int32_t look_luma_curve_apply(const look_luma_curve_form_t &form, int64_t y0)
{
    // With floating point in hardware the double expression is the cheaper.
#ifdef __SOFTFP__
    int32_t y1;
    if (form_integer(form, y0, &y1))
        return y1;
    if (form.curve.midtones == 0)
        return curve_double_unit_exponent(form.curve, y0);
#endif
    return look_luma_curve_double(form.curve, y0);
}

int32_t look_luma_curve(const look_luma_curve_t &curve, int64_t y0)
{
#ifdef __SOFTFP__
    int32_t y1;
    if (form_integer(form_of(curve), y0, &y1))
        return y1;
    if (curve.midtones == 0)
        return curve_double_unit_exponent(curve, y0);
#endif
    return look_luma_curve_double(curve, y0);
}
