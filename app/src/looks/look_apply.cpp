// Applying looks to a colour triple: the chain of a look's nodes and the
// grade node's colour arithmetic.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/looks/fixed_point.h"
#include "app/looks/look.h"
#include "app/looks/look_luma_curve.h"

namespace
{

// Grade parameters beyond these ranges cannot be stored in a look file;
// clamping them keeps every product below within 64 bits.
constexpr int kAdjMax = 1600;
constexpr int kSatMin = -100;
constexpr int kSatMax = 1600;
constexpr int32_t kFull = 0xFF0000; // 255.0

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Luma and chroma of a triple; the products of 32-bit components stay
// within 64 bits and the sums within 32 bits of their operands' size.
int64_t luma_of(int32_t b, int32_t g, int32_t r)
{
    return (4732 * int64_t{b} + 46871 * int64_t{g} + 13933 * int64_t{r} + 32768) >> 16;
}
int64_t u_of(int32_t b, int32_t g, int32_t r)
{
    return (32768 * int64_t{b} - 25259 * int64_t{g} - 7509 * int64_t{r} + 32768) >> 16;
}
int64_t v_of(int32_t b, int32_t g, int32_t r)
{
    return (-3005 * int64_t{b} - 29763 * int64_t{g} + 32768 * int64_t{r} + 32768) >> 16;
}

// The target colour of a hue in degrees: 0 blue, 120 green, 240 red; each
// component in -2 x 255.0 .. 255.0 whatever the hue.
void hue_target(int hue, int32_t t[3])
{
    const int32_t x = (60 - std::abs(hue % 120 - 60)) * kFull / 60;
    switch (hue / 60) {
    case 0: t[0] = kFull, t[1] = x, t[2] = 0; break;
    case 1: t[0] = x, t[1] = kFull, t[2] = 0; break;
    case 2: t[0] = 0, t[1] = kFull, t[2] = x; break;
    case 3: t[0] = 0, t[1] = x, t[2] = kFull; break;
    case 4: t[0] = x, t[1] = 0, t[2] = kFull; break;
    default: t[0] = kFull, t[1] = 0, t[2] = x; break;
    }
}

// What a grade node's settings come to, the same for every sample.
struct grade_setup {
    look_luma_curve_form_t curve;
    int32_t target[3][3]; // hue targets of shadows, midtones and highlights
    int32_t per_unit[3];  // their strengths in 16.16 (at most 16.0 in size)
    int32_t unit_high[3]; // per_unit >> 16 (-16 .. 16)
    uint32_t unit_low[3]; // per_unit & 0xFFFF
    int32_t overall;      // overall balance strength in percent
    int32_t ut, vt;       // chroma of the overall balance's target
    int32_t sat;          // saturation factor in 16.16, 0 .. 17.0
};

grade_setup setup_of(const look_gradenode_t &g)
{
    const look_lumarange_adj_t *ranges[4] = {&g.shadows, &g.midtones, &g.highlights, &g.overall};
    grade_setup s;
    int luma[4];
    for (int i = 0; i < 4; i++)
        luma[i] = clampi(ranges[i]->luma, -kAdjMax, kAdjMax);
    s.curve = look_luma_curve_form({luma[0], luma[1], luma[2], luma[3]});
    for (int i = 0; i < 3; i++) {
        hue_target(ranges[i]->colorbal_hue, s.target[i]);
        s.per_unit[i] = clampi(ranges[i]->colorbal_strength, -kAdjMax, kAdjMax) * 65536 / 100;
        s.unit_high[i] = s.per_unit[i] >> 16;
        s.unit_low[i] = static_cast<uint32_t>(s.per_unit[i]) & 0xFFFF;
    }
    s.overall = clampi(g.overall.colorbal_strength, -kAdjMax, kAdjMax);
    int32_t to[3];
    hue_target(g.overall.colorbal_hue, to);
    s.ut = static_cast<int32_t>(u_of(to[0], to[1], to[2]));
    s.vt = static_cast<int32_t>(v_of(to[0], to[1], to[2]));
    s.sat = clampi(g.saturation, kSatMin, kSatMax) * 65536 / 100 + 65536;
    return s;
}

// Luma and chroma back to (blue, green, red), saturated to 32 bits.
void from_yuv(int64_t y, int64_t u, int64_t v, int64_t out[3])
{
    out[0] = fx_sat32(y + ((121609 * u + 32768) >> 16));
    out[1] = fx_sat32(y - ((12276 * u + 30679 * v + 32768) >> 16));
    out[2] = fx_sat32(y + ((103206 * v + 32768) >> 16));
}

// The grade after the luma curve in 64 bits, for any values: the reference
// that the 32-bit form below must equal.
void grade_rest_wide(int32_t *rgb, const grade_setup &s, int64_t y1, int64_t u, int64_t v)
{
    int64_t x1[3];
    from_yuv(y1, u, v, x1);

    // 2. Tonal weights.
    int64_t t = y1 / 255;
    int64_t ws = clamp64(65536 - t, 0, 65536);
    int64_t wm = clamp64((16384 - (((t - 32768) * (t - 32768)) >> 16)) * 4, 0, 65536);
    int64_t wh = clamp64(t, 0, 65536);

    // 3 and 4. Colour balance of shadows, midtones and highlights.
    int64_t as = (ws * s.per_unit[0]) >> 16, am = (wm * s.per_unit[1]) >> 16, ah = (wh * s.per_unit[2]) >> 16;
    int32_t x2[3];
    for (int c = 0; c < 3; c++)
        x2[c] = fx_sat32(x1[c] + (((s.target[0][c] - x1[c]) * as) >> 16) + (((s.target[1][c] - x1[c]) * am) >> 16) +
                         (((s.target[2][c] - x1[c]) * ah) >> 16));

    // 5. Overall balance and saturation.
    int64_t u2 = u_of(x2[0], x2[1], x2[2]), v2 = v_of(x2[0], x2[1], x2[2]);
    int64_t k = s.overall;
    int64_t u3 = u2 + (fx_sdiv(k * 65536 * (s.ut - u2), fx_reciprocal_of(100), 100) >> 16);
    int64_t v3 = v2 + (fx_sdiv(k * 65536 * (s.vt - v2), fx_reciprocal_of(100), 100) >> 16);
    int64_t u4 = (s.sat * u3) >> 16, v4 = (s.sat * v3) >> 16;
    int64_t y2 = luma_of(x2[0], x2[1], x2[2]);
    int64_t x3[3];
    from_yuv(y2, u4, v4, x3);

    // 6. Gamut: pull the colour toward the grey of its luma until it fits.
    int64_t l = ((4732 * x3[0]) >> 16) + ((46871 * x3[1]) >> 16) + ((13933 * x3[2]) >> 16);
    if (l < 1) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    if (l > 0xFEFFFF) {
        rgb[0] = rgb[1] = rgb[2] = kFull;
        return;
    }
    int64_t f = 65536;
    for (int c = 2; c >= 0; c--) {
        int64_t fx = f;
        if (x3[c] < 0)
            fx = (l << 16) / (l - x3[c]);
        else if (x3[c] > kFull)
            fx = ((l - kFull) << 16) / (l - x3[c]);
        if (fx < f)
            f = fx;
    }
    for (int c = 0; c < 3; c++)
        rgb[c] = static_cast<int32_t>(f < 65536 ? l - (((l - x3[c]) * f) >> 16) : x3[c]);
}

// A value known to fit 32 bits, which the compiler must not widen back
// into the 64-bit value it came from: products with it then stay single
// 32 x 32 multiplications on the unit instead of 64-bit ones built from
// several instructions.
inline int32_t narrow(int64_t v)
{
    auto n = static_cast<int32_t>(v);
    asm("" : "+r"(n));
    return n;
}

// |v| <= limit.
bool within(int64_t v, int32_t limit) { return v >= -int64_t{limit} && v <= limit; }

// floor(n * 65536 / d) for 0 <= n < d < 2^31: long division of the
// fraction, one quotient bit per step, where the unit would otherwise call
// the library's 64-bit division.
[[gnu::noinline]] int32_t fraction16(uint32_t n, uint32_t d)
{
    // Unrolled, each quotient bit is a shift, a comparison and two
    // conditional instructions on the unit, with no loop around them.
    uint32_t q = 0;
#pragma GCC unroll 16
    for (int i = 15; i >= 0; i--) {
        n <<= 1;
        if (n >= d) {
            n -= d;
            q |= 1u << i;
        }
    }
    return static_cast<int32_t>(q);
}

// floor(n / 100) for |n| <= 160000.
int32_t floor_hundredth(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(n + 160000) / 100u) - 1600; }

// k * (t - c) / 100 floored, k within +-1600 and |t - c| < 2^26, without a
// 64-bit product: t - c = 100 q + r splits off the part that divides.
int32_t balance_step(int32_t k, int32_t t, int32_t c)
{
    const int32_t d = t - c;
    return k * (d / 100) + floor_hundredth(k * (d % 100));
}

// x + ((target - c) x amount) >> 16 into x; false on overflow. Target minus
// component is within 3 x 2^25 and the amount within 2^20, so the product
// fits 64 bits and the pull itself 32: only the sum can overflow.
inline bool pull(int32_t &x, int32_t target, int32_t c, int32_t amount)
{
    const auto p = static_cast<int32_t>((int64_t{target - c} * amount) >> 16);
    return !__builtin_add_overflow(x, p, &x);
}

// |x| <= limit for each of three values.
inline bool all_within(const int32_t x[3], int32_t limit)
{
    // x + limit in unsigned words: from 0 to 2 x limit exactly when |x| <=
    // limit, and without the overflow of a signed sum.
    const auto l = static_cast<uint32_t>(limit), span = l * 2;
    return static_cast<uint32_t>(x[0]) + l <= span && static_cast<uint32_t>(x[1]) + l <= span &&
           static_cast<uint32_t>(x[2]) + l <= span;
}

// The grade after the luma curve in 32-bit words (and 32 x 32 products),
// where the values stay within the ranges noted at each step; false when
// one leaves them, and the 64-bit form must do it. Equal to that form
// wherever it gives a result.
bool grade_rest_narrow(int32_t *rgb, const grade_setup &s, int32_t y1, int32_t u, int32_t v)
{
    // Curved luma within 2^26, chroma within 2^30: each component below is
    // their sum, within 2^31, and checked to be within 2^26.
    if (static_cast<uint32_t>(y1) + (1u << 26) > (2u << 26))
        return false;
    const int32_t x1[3] = {
        y1 + static_cast<int32_t>((121609 * int64_t{u} + 32768) >> 16),
        y1 - static_cast<int32_t>((12276 * int64_t{u} + 30679 * int64_t{v} + 32768) >> 16),
        y1 + static_cast<int32_t>((103206 * int64_t{v} + 32768) >> 16),
    };
    if (!all_within(x1, 1 << 26))
        return false;

    // Weights in 0 .. 65536. The midtones weight is zero unless t lies
    // within 2^15 of 32768, where the square fits 32 bits.
    const int32_t t = y1 / 255;
    const int32_t ws = t >= 65536 ? 0 : t <= 0 ? 65536 : 65536 - t;
    const int32_t dm = t - 32768;
    const int32_t wm = dm <= -32768 || dm >= 32768 ? 0 : (16384 - ((dm * dm) >> 16)) * 4;
    const int32_t wh = t <= 0 ? 0 : t >= 65536 ? 65536 : t;

    // Amounts (w x strength) >> 16 within 2^20, from the strength's halves:
    // w x low < 2^32, and the high half's product is a whole multiple of
    // 2^16, so the floor is the same as of the 64-bit product.
    const int32_t weight[3] = {ws, wm, wh};
    int32_t x2[3] = {x1[0], x1[1], x1[2]};
    for (int i = 0; i < 3; i++) {
        const int32_t amount =
            weight[i] * s.unit_high[i] + static_cast<int32_t>((static_cast<uint32_t>(weight[i]) * s.unit_low[i]) >> 16);
        if (amount != 0 && !(pull(x2[0], s.target[i][0], x1[0], amount) && pull(x2[1], s.target[i][1], x1[1], amount) &&
                             pull(x2[2], s.target[i][2], x1[2], amount)))
            return false;
    }
    if (!all_within(x2, 1 << 25))
        return false;

    // Chroma of x2 within 2^25, the targets' within 2^25: balanced chroma
    // within 2^25 + 16 x 1.5 x 2^26 + 1600 < 2^31.
    const int32_t u2 = narrow(u_of(x2[0], x2[1], x2[2]));
    const int32_t v2 = narrow(v_of(x2[0], x2[1], x2[2]));
    const int32_t u3 = s.overall ? u2 + balance_step(s.overall, s.ut, u2) : u2;
    const int32_t v3 = s.overall ? v2 + balance_step(s.overall, s.vt, v2) : v2;
    const int64_t u4w = (int64_t{s.sat} * u3) >> 16, v4w = (int64_t{s.sat} * v3) >> 16;
    if (!within(u4w, 1 << 30) || !within(v4w, 1 << 30))
        return false;
    const int32_t u4 = narrow(u4w), v4 = narrow(v4w);
    // Luma within 2^25 and chroma within 2^30: every component within
    // 2^25 + 1.86 x 2^30 < 2^31, none saturates.
    const int32_t y2 = narrow(luma_of(x2[0], x2[1], x2[2]));
    const int32_t x3[3] = {
        y2 + static_cast<int32_t>((121609 * int64_t{u4} + 32768) >> 16),
        y2 - static_cast<int32_t>((12276 * int64_t{u4} + 30679 * int64_t{v4} + 32768) >> 16),
        y2 + static_cast<int32_t>((103206 * int64_t{v4} + 32768) >> 16),
    };

    // The luma of x3 is a weighted mean of values within 2.03 x 10^9.
    const int32_t l = static_cast<int32_t>((4732 * int64_t{x3[0]}) >> 16) +
                      static_cast<int32_t>((46871 * int64_t{x3[1]}) >> 16) +
                      static_cast<int32_t>((13933 * int64_t{x3[2]}) >> 16);
    if (l < 1) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return true;
    }
    if (l > 0xFEFFFF) {
        rgb[0] = rgb[1] = rgb[2] = kFull;
        return true;
    }
    // In gamut (the common case) the colour is kept as it is.
    if (static_cast<uint32_t>(x3[0]) <= static_cast<uint32_t>(kFull) &&
        static_cast<uint32_t>(x3[1]) <= static_cast<uint32_t>(kFull) &&
        static_cast<uint32_t>(x3[2]) <= static_cast<uint32_t>(kFull)) {
        rgb[0] = x3[0];
        rgb[1] = x3[1];
        rgb[2] = x3[2];
        return true;
    }
    // 1 <= l < 255.0, so both ratios are below 1 and their denominators
    // below 2^31.
    int32_t f = 65536;
    for (int c = 2; c >= 0; c--) {
        int32_t fx = f;
        if (x3[c] < 0)
            fx = fraction16(static_cast<uint32_t>(l), static_cast<uint32_t>(l - x3[c]));
        else if (x3[c] > kFull)
            fx = fraction16(static_cast<uint32_t>(kFull - l), static_cast<uint32_t>(x3[c] - l));
        if (fx < f)
            f = fx;
    }
    for (int c = 0; c < 3; c++)
        rgb[c] = f < 65536 ? l - static_cast<int32_t>((int64_t{l - x3[c]} * f) >> 16) : x3[c];
    return true;
}

bool same_range(const look_lumarange_adj_t &a, const look_lumarange_adj_t &b)
{
    return a.colorbal_hue == b.colorbal_hue && a.colorbal_strength == b.colorbal_strength && a.luma == b.luma;
}

bool same_settings(const look_gradenode_t &a, const look_gradenode_t &b)
{
    return same_range(a.shadows, b.shadows) && same_range(a.midtones, b.midtones) &&
           same_range(a.highlights, b.highlights) && same_range(a.overall, b.overall) && a.saturation == b.saturation;
}

// Sampling a look applies the same few grade nodes to every sample, so the
// setups of the nodes seen last are kept, per thread, by node and settings:
// a node whose settings changed in place, or a new node at an old one's
// address, is set up afresh. The newest setup comes first and the oldest
// drops out: the nodes of the look being sampled are then the first few
// entries, whichever looks were sampled before.
//
// Within a pass (look_apply_pass) the settings are compared once per node
// rather than for every sample.
struct setup_cache {
    struct entry {
        const look_gradenode_t *node = nullptr;
        look_gradenode_t settings{};
        grade_setup setup{};
        unsigned checked_in = 0; // the pass whose settings it was found with
    };
    entry entries[8];
    unsigned pass = 0; // the pass under way, 0 for none
    unsigned passes = 0;
};

thread_local setup_cache t_cache;

const grade_setup &cached_setup(const look_gradenode_t &g)
{
    // The cache's address is worked out once: left to itself the compiler
    // asks for the thread's storage again in every round of the search.
    setup_cache *c = &t_cache;
    asm("" : "+r"(c));
    const unsigned pass = c->pass;
    for (setup_cache::entry &e : c->entries)
        if (e.node == &g && ((pass != 0 && e.checked_in == pass) || same_settings(e.settings, g))) {
            e.checked_in = pass;
            return e.setup;
        }
    std::move_backward(c->entries, c->entries + 7, c->entries + 8);
    setup_cache::entry &e = c->entries[0];
    e.node = &g;
    e.settings = g;
    e.setup = setup_of(g);
    e.checked_in = pass;
    return e.setup;
}

} // namespace

look_apply_pass::look_apply_pass() : previous_(t_cache.pass)
{
    setup_cache &c = t_cache;
    if (++c.passes == 0) {
        // Numbers come round again after 2^32 passes: no entry may keep one.
        for (setup_cache::entry &e : c.entries)
            e.checked_in = 0;
        c.passes = 1;
    }
    c.pass = c.passes;
}

look_apply_pass::~look_apply_pass() { t_cache.pass = previous_; }

void look_gradenode_apply(int32_t *rgb, const void *arg)
{
    const auto *g = static_cast<const look_gradenode_t *>(arg);
    if (!g)
        return;
    const grade_setup &s = cached_setup(*g);
    // 1. Luma curve; the chroma is kept. With components within 2^30 the
    // chroma is within 2^30 too.
    const int64_t y0 = luma_of(rgb[0], rgb[1], rgb[2]);
    const int64_t u = u_of(rgb[0], rgb[1], rgb[2]);
    const int64_t v = v_of(rgb[0], rgb[1], rgb[2]);
    const int32_t y1 = look_luma_curve_apply(s.curve, y0);
    if (!all_within(rgb, (1 << 30) - 1) || !grade_rest_narrow(rgb, s, y1, narrow(u), narrow(v)))
        grade_rest_wide(rgb, s, y1, u, v);
}

void look_apply(int32_t *rgb, const void *arg)
{
    const auto *ref = static_cast<const look_t *const *>(arg);
    if (!ref || !*ref || !(*ref)->nodes)
        return;
    for (linked_node_t *n = (*ref)->nodes->head; n; n = n->next) {
        const auto *node = static_cast<const look_node_t *>(n->data);
        if (!node || !node->enabled)
            continue;
        switch (node->type) {
        case LOOK_NODE_LOOK:
            if (node->payload)
                lut_apply(rgb, static_cast<const look_looknode_t *>(node->payload)->lut);
            break;
        case LOOK_NODE_GRADE: look_gradenode_apply(rgb, node->payload); break;
        default: std::puts("ERROR: Unrecognised NODE type!"); break;
        }
    }
}
