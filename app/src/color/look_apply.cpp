// Applying looks to a colour triple: the chain of a look's nodes and the
// grade node's colour arithmetic.
#include <cstdio>
#include <cstdlib>

#include "app/color/look_luma_curve.h"
#include "app/looks/fixed_point.h"
#include "app/looks/look.h"

namespace
{

// Grade parameters beyond these ranges cannot be stored in a look file;
// clamping them keeps every product below within 64 bits.
constexpr int kAdjMax = 1600;
constexpr int kSatMin = -100;
constexpr int kSatMax = 1600;
constexpr int64_t kFull = 0xFF0000; // 255.0

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int64_t luma_of(int64_t b, int64_t g, int64_t r) { return (4732 * b + 46871 * g + 13933 * r + 32768) >> 16; }
int64_t u_of(int64_t b, int64_t g, int64_t r) { return (32768 * b - 25259 * g - 7509 * r + 32768) >> 16; }
int64_t v_of(int64_t b, int64_t g, int64_t r) { return (-3005 * b - 29763 * g + 32768 * r + 32768) >> 16; }

// Luma and chroma back to (blue, green, red), saturated to 32 bits.
void from_yuv(int64_t y, int64_t u, int64_t v, int64_t out[3])
{
    out[0] = fx_sat32(y + ((121609 * u + 32768) >> 16));
    out[1] = fx_sat32(y - ((12276 * u + 30679 * v + 32768) >> 16));
    out[2] = fx_sat32(y + ((103206 * v + 32768) >> 16));
}

// The target colour of a hue in degrees: 0 blue, 120 green, 240 red. The
// arithmetic fits 32 bits (at most 179 x 0xFF0000 in size), where the unit
// divides by a constant with a multiplication rather than a library call.
void hue_target(int hue, int64_t t[3])
{
    constexpr int32_t full = static_cast<int32_t>(kFull);
    const int32_t x = (60 - std::abs(hue % 120 - 60)) * full / 60;
    switch (hue / 60) {
    case 0: t[0] = kFull, t[1] = x, t[2] = 0; break;
    case 1: t[0] = x, t[1] = kFull, t[2] = 0; break;
    case 2: t[0] = 0, t[1] = kFull, t[2] = x; break;
    case 3: t[0] = 0, t[1] = x, t[2] = kFull; break;
    case 4: t[0] = x, t[1] = 0, t[2] = kFull; break;
    default: t[0] = kFull, t[1] = 0, t[2] = x; break;
    }
}

// A clamped strength (at most 1600) in 16.16 fits 32 bits.
int64_t amount(int strength, int64_t weight) { return (weight * (strength * 65536 / 100)) >> 16; }

constexpr fx_reciprocal kHundredth = fx_reciprocal_of(100);

} // namespace

void look_gradenode_apply(int32_t *rgb, const void *arg)
{
    const auto *g = static_cast<const look_gradenode_t *>(arg);
    if (!g)
        return;
    const look_lumarange_adj_t *ranges[4] = {&g->shadows, &g->midtones, &g->highlights, &g->overall};
    int strength[4], luma[4];
    for (int i = 0; i < 4; i++) {
        strength[i] = clampi(ranges[i]->colorbal_strength, -kAdjMax, kAdjMax);
        luma[i] = clampi(ranges[i]->luma, -kAdjMax, kAdjMax);
    }
    int saturation = clampi(g->saturation, kSatMin, kSatMax);

    // 1. Luma curve; the chroma is kept.
    int64_t b0 = rgb[0], g0 = rgb[1], r0 = rgb[2];
    int64_t y0 = luma_of(b0, g0, r0);
    int64_t u = u_of(b0, g0, r0);
    int64_t v = v_of(b0, g0, r0);
    const int32_t y1 = look_luma_curve({luma[0], luma[1], luma[2], luma[3]}, y0);
    int64_t x1[3];
    from_yuv(y1, u, v, x1);

    // 2. Tonal weights.
    int64_t t = y1 / 255; // in 32 bits: a multiplication on the unit
    int64_t ws = clamp64(65536 - t, 0, 65536);
    int64_t wm = clamp64((16384 - (((t - 32768) * (t - 32768)) >> 16)) * 4, 0, 65536);
    int64_t wh = clamp64(t, 0, 65536);

    // 3 and 4. Colour balance of shadows, midtones and highlights.
    int64_t ts[3], tm[3], th[3];
    hue_target(ranges[0]->colorbal_hue, ts);
    hue_target(ranges[1]->colorbal_hue, tm);
    hue_target(ranges[2]->colorbal_hue, th);
    int64_t as = amount(strength[0], ws), am = amount(strength[1], wm), ah = amount(strength[2], wh);
    int64_t x2[3];
    for (int c = 0; c < 3; c++)
        x2[c] = fx_sat32(x1[c] + (((ts[c] - x1[c]) * as) >> 16) + (((tm[c] - x1[c]) * am) >> 16) +
                         (((th[c] - x1[c]) * ah) >> 16));

    // 5. Overall balance and saturation.
    int64_t u2 = u_of(x2[0], x2[1], x2[2]), v2 = v_of(x2[0], x2[1], x2[2]);
    int64_t to[3];
    hue_target(ranges[3]->colorbal_hue, to);
    int64_t ut = u_of(to[0], to[1], to[2]), vt = v_of(to[0], to[1], to[2]);
    int64_t k = strength[3];
    int64_t u3 = u2 + (fx_sdiv(k * 65536 * (ut - u2), kHundredth, 100) >> 16);
    int64_t v3 = v2 + (fx_sdiv(k * 65536 * (vt - v2), kHundredth, 100) >> 16);
    int64_t sat = saturation * 65536 / 100 + 65536; // within 32 bits
    int64_t u4 = (sat * u3) >> 16, v4 = (sat * v3) >> 16;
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
        rgb[0] = rgb[1] = rgb[2] = static_cast<int32_t>(kFull);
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
