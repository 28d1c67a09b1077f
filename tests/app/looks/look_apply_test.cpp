// The grade step in 32-bit words must give exactly what the plain 64-bit
// arithmetic it replaced gives, for every input and setting: that
// arithmetic is kept here, as it was, and both are compared on edge inputs
// and on a random sweep.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

#include "app/looks/fixed_point.h"
#include "app/looks/look.h"
#include "app/looks/look_luma_curve.h"

namespace
{

constexpr int64_t kFull = 0xFF0000;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
int64_t luma_of(int64_t b, int64_t g, int64_t r) { return (4732 * b + 46871 * g + 13933 * r + 32768) >> 16; }
int64_t u_of(int64_t b, int64_t g, int64_t r) { return (32768 * b - 25259 * g - 7509 * r + 32768) >> 16; }
int64_t v_of(int64_t b, int64_t g, int64_t r) { return (-3005 * b - 29763 * g + 32768 * r + 32768) >> 16; }

void from_yuv(int64_t y, int64_t u, int64_t v, int64_t out[3])
{
    out[0] = fx_sat32(y + ((121609 * u + 32768) >> 16));
    out[1] = fx_sat32(y - ((12276 * u + 30679 * v + 32768) >> 16));
    out[2] = fx_sat32(y + ((103206 * v + 32768) >> 16));
}

void hue_target(int hue, int64_t t[3])
{
    const int64_t x = (60 - std::abs(hue % 120 - 60)) * kFull / 60;
    switch (hue / 60) {
    case 0: t[0] = kFull, t[1] = x, t[2] = 0; break;
    case 1: t[0] = x, t[1] = kFull, t[2] = 0; break;
    case 2: t[0] = 0, t[1] = kFull, t[2] = x; break;
    case 3: t[0] = 0, t[1] = x, t[2] = kFull; break;
    case 4: t[0] = x, t[1] = 0, t[2] = kFull; break;
    default: t[0] = kFull, t[1] = 0, t[2] = x; break;
    }
}

int64_t amount(int strength, int64_t weight) { return (weight * (strength * 65536 / 100)) >> 16; }

// The grade step as plain 64-bit arithmetic with true divisions.
void reference_grade(int32_t *rgb, const look_gradenode_t &g)
{
    const look_lumarange_adj_t *ranges[4] = {&g.shadows, &g.midtones, &g.highlights, &g.overall};
    int strength[4], luma[4];
    for (int i = 0; i < 4; i++) {
        strength[i] = clampi(ranges[i]->colorbal_strength, -1600, 1600);
        luma[i] = clampi(ranges[i]->luma, -1600, 1600);
    }
    int saturation = clampi(g.saturation, -100, 1600);

    int64_t b0 = rgb[0], g0 = rgb[1], r0 = rgb[2];
    int64_t y0 = luma_of(b0, g0, r0);
    int64_t u = u_of(b0, g0, r0);
    int64_t v = v_of(b0, g0, r0);
    const int32_t y1 = look_luma_curve({luma[0], luma[1], luma[2], luma[3]}, y0);
    int64_t x1[3];
    from_yuv(y1, u, v, x1);

    int64_t t = y1 / 255;
    int64_t ws = clamp64(65536 - t, 0, 65536);
    int64_t wm = clamp64((16384 - (((t - 32768) * (t - 32768)) >> 16)) * 4, 0, 65536);
    int64_t wh = clamp64(t, 0, 65536);

    int64_t ts[3], tm[3], th[3];
    hue_target(ranges[0]->colorbal_hue, ts);
    hue_target(ranges[1]->colorbal_hue, tm);
    hue_target(ranges[2]->colorbal_hue, th);
    int64_t as = amount(strength[0], ws), am = amount(strength[1], wm), ah = amount(strength[2], wh);
    int64_t x2[3];
    for (int c = 0; c < 3; c++)
        x2[c] = fx_sat32(x1[c] + (((ts[c] - x1[c]) * as) >> 16) + (((tm[c] - x1[c]) * am) >> 16) +
                         (((th[c] - x1[c]) * ah) >> 16));

    int64_t u2 = u_of(x2[0], x2[1], x2[2]), v2 = v_of(x2[0], x2[1], x2[2]);
    int64_t to[3];
    hue_target(ranges[3]->colorbal_hue, to);
    int64_t ut = u_of(to[0], to[1], to[2]), vt = v_of(to[0], to[1], to[2]);
    int64_t k = strength[3];
    int64_t u3 = u2 + ((k * 65536 * (ut - u2) / 100) >> 16);
    int64_t v3 = v2 + ((k * 65536 * (vt - v2) / 100) >> 16);
    int64_t sat = saturation * 65536 / 100 + 65536;
    int64_t u4 = (sat * u3) >> 16, v4 = (sat * v3) >> 16;
    int64_t y2 = luma_of(x2[0], x2[1], x2[2]);
    int64_t x3[3];
    from_yuv(y2, u4, v4, x3);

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

look_gradenode_t grade(look_lumarange_adj_t s, look_lumarange_adj_t m, look_lumarange_adj_t h, look_lumarange_adj_t o,
                       int saturation)
{
    look_gradenode_t g{};
    g.shadows = s;
    g.midtones = m;
    g.highlights = h;
    g.overall = o;
    g.saturation = saturation;
    return g;
}

// Settings from neutral through a look's usual ones to the limits and
// beyond them (as a corrupt file could hold), hues off the circle included.
const look_gradenode_t kGrades[] = {
    grade({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0),
    grade({30, 20, 5}, {120, 10, 9}, {200, 15, -5}, {0, 5, 0}, 10),
    grade({240, 100, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0),
    grade({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {100, 100, 0}, -100),
    grade({359, 1600, 0}, {181, 1600, 0}, {61, 1600, 0}, {300, 1600, 0}, 1600),
    grade({0, -1600, 0}, {90, -1600, 0}, {270, -1600, 0}, {45, -1600, 0}, 1600),
    grade({360, 50, -100}, {-30, 70, 50}, {725, 40, 100}, {-7200, -60, 10}, 50),
    grade({0, 0, 1600}, {0, 0, -1600}, {0, 0, 1600}, {0, 0, -1600}, 0),
    grade({10, 3, 0}, {20, 7, 0}, {30, 11, 0}, {40, 13, 0}, 1599),
    grade({-7200, 2000000000, -2000000000}, {INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX, INT32_MIN},
          {725, INT32_MAX, INT32_MAX}, INT32_MIN),
};

// Components at the grade's own limits: zero, full scale, the lattice's
// 256.0, where sums and products start to need more than 32 bits, and the
// int32 ends.
const int32_t kEdges[] = {INT32_MIN, -(1 << 30) - 1, -(1 << 30), -(1 << 26) - 1, -0x12C0000, -1,        0,
                          1,         0x800000,       0xFEFFFF,   0xFF0000,       0xFF0001,   0x1000000, (1 << 25) + 1,
                          1 << 26,   (1 << 30) - 1,  1 << 30,    INT32_MAX};

void expect_same(const look_gradenode_t &g, const int32_t in[3])
{
    int32_t want[3] = {in[0], in[1], in[2]}, got[3] = {in[0], in[1], in[2]};
    reference_grade(want, g);
    look_gradenode_apply(got, &g);
    ASSERT_TRUE(want[0] == got[0] && want[1] == got[1] && want[2] == got[2])
        << "in " << in[0] << " " << in[1] << " " << in[2] << ": want " << want[0] << " " << want[1] << " " << want[2]
        << ", got " << got[0] << " " << got[1] << " " << got[2];
}

} // namespace

TEST(grade_arithmetic, edge_components_give_what_the_plain_arithmetic_gives)
{
    for (size_t gi = 0; gi < std::size(kGrades); gi++) {
        SCOPED_TRACE(gi);
        for (int32_t b : kEdges)
            for (int32_t g : kEdges)
                for (int32_t r : kEdges) {
                    const int32_t in[3] = {b, g, r};
                    expect_same(kGrades[gi], in);
                }
    }
}

TEST(grade_arithmetic, random_colours_and_settings_give_what_the_plain_arithmetic_gives)
{
    std::mt19937 rng(26);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Mostly the picture's range and a little beyond, where the 32-bit form
    // works; sometimes anywhere, where it hands over to the 64-bit one.
    auto component = [&]() -> int32_t {
        switch (pick(0, 7)) {
        case 0: return static_cast<int32_t>(rng());
        case 1: return pick(-(1 << 27), 1 << 27);
        default: return pick(-0x400000, 0x1100000);
        }
    };
    auto range = [&](int wide) -> look_lumarange_adj_t {
        if (wide)
            return {pick(-720, 1080), pick(-1700, 1700), pick(-1700, 1700)};
        return {pick(0, 360), pick(-100, 100), pick(-100, 100)};
    };
    // Fewer under emulation, where the curve's fallback runs in soft float.
    const int settings = sizeof(void *) == 4 ? 60 : 600, colours = sizeof(void *) == 4 ? 300 : 3000;
    for (int i = 0; i < settings; i++) {
        const int wide = pick(0, 3) == 0;
        const look_gradenode_t g =
            grade(range(wide), range(wide), range(wide), range(wide), wide ? pick(-150, 1700) : pick(-100, 100));
        SCOPED_TRACE(i);
        for (int j = 0; j < colours; j++) {
            const int32_t in[3] = {component(), component(), component()};
            expect_same(g, in);
        }
    }
}

TEST(grade_arithmetic, a_node_changed_in_place_is_applied_with_its_new_settings)
{
    look_gradenode_t g = kGrades[1];
    const int32_t in[3] = {0x400000, 0x800000, 0xC00000};
    expect_same(g, in);
    g.midtones.colorbal_strength = 90;
    expect_same(g, in);
    g.saturation = -100;
    expect_same(g, in);
    // Many nodes in turn, more than are remembered at once.
    look_gradenode_t many[20];
    for (int i = 0; i < 20; i++)
        many[i] = grade({i * 18, i * 5, i}, {i * 7, 50 - i, -i}, {200, i, 0}, {i * 3, i * 2, 0}, i * 4);
    for (int pass = 0; pass < 2; pass++)
        for (const look_gradenode_t &m : many)
            expect_same(m, in);
}

// A table is made from one state of its look: within a pass a node keeps
// the settings it was first found with, and the next pass, or an apply
// outside any, sees what changed in place.
TEST(grade_arithmetic, a_pass_keeps_the_settings_it_found)
{
    look_gradenode_t g = kGrades[1];
    const look_gradenode_t before = g;
    const int32_t in[3] = {0x400000, 0x800000, 0xC00000};
    auto applied = [&in](const look_gradenode_t &node) {
        std::array<int32_t, 3> out = {in[0], in[1], in[2]};
        look_gradenode_apply(out.data(), &node);
        return out;
    };
    const std::array<int32_t, 3> old_result = applied(before);
    {
        const look_apply_pass pass;
        EXPECT_EQ(old_result, applied(g));
        g.midtones.colorbal_strength = 90;
        g.saturation = -100;
        EXPECT_EQ(old_result, applied(g));
        {
            // A pass within a pass is one of its own.
            const look_apply_pass inner;
            EXPECT_NE(old_result, applied(g));
            ASSERT_NO_FATAL_FAILURE(expect_same(g, in));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(g, in));
    g = before;
    {
        const look_apply_pass pass;
        ASSERT_NO_FATAL_FAILURE(expect_same(g, in));
    }
}
