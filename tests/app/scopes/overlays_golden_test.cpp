// Every scope's plane, pixel for pixel, against the recorded digests of
// "overlays_golden_digests.inc": a digest of each plane for
// frames with noise in every sample, colour bars and ramps at each picture
// size, over every size, resolution, style, flip, zoom and background the
// scopes take. Each plane starts from what the previous pass left in it, so
// a word the scope forgets to write changes the digest too.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "scope_fixture.h"

namespace
{

// Full-range noise in every byte, over a slow ramp so that the counts
// spread over many levels and columns.
std::vector<uint8_t> golden_noise(int w, int h, uint32_t seed)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < f.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned ramp = static_cast<unsigned>((i / 2) % static_cast<size_t>(w)) * 200u / static_cast<unsigned>(w);
        f[i] = static_cast<uint8_t>(ramp + ((seed >> 16) % 56u));
    }
    return f;
}

// Eight vertical bars of saturated colour with a luma ramp down the frame.
std::vector<uint8_t> golden_bars(int w, int h)
{
    static constexpr yuv kBars[8] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                                     {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};
    return uyvy_frame(w, h, [w, h](int x, int y) {
        yuv b = kBars[x * 8 / w];
        b.y = std::min(255, b.y + y * 40 / h);
        return b;
    });
}

uint64_t digest(const plane_buffer &p)
{
    uint64_t d = 1469598103934665603ull;
    const uint8_t *b = const_cast<plane_buffer &>(p).data();
    for (size_t i = 0; i < static_cast<size_t>(p.w()) * p.h() * 2; ++i)
        d = (d ^ b[i]) * 1099511628211ull;
    return d;
}

struct golden_frame {
    const char *name;
    int w, h;
    std::vector<uint8_t> (*make)(int w, int h);
};

const golden_frame kGoldenFrames[] = {
    {"noise 1280x720", 1280, 720, [](int w, int h) { return golden_noise(w, h, 7); }},
    {"bars 1280x720", 1280, 720, golden_bars},
    {"noise 1280x800", 1280, 800, [](int w, int h) { return golden_noise(w, h, 99); }},
    {"noise 1024x768", 1024, 768, [](int w, int h) { return golden_noise(w, h, 3); }},
};

// One drawing: the scope's own settings, then configure's.
struct golden_case {
    int scope;    // overlay id
    int size;     // configure's
    int markings; // configure's
    int param;    // waveform scale
    int flips;    // bit 0 horizontal, bit 1 vertical
    int setting;  // waveform: resolution * 3 + style; vectorscope: zoom
    int intensity;
};

// What was drawn before, by frame (in kGoldenFrames' order) and case.
struct golden_digest {
    int frame, index;
    uint64_t value;
};

std::vector<golden_case> golden_cases()
{
    std::vector<golden_case> out;
    // Waveform: every resolution and style at full screen, over the
    // graticule and without; the other sizes and the flips at two
    // resolutions.
    for (int setting = 0; setting < 12; ++setting)
        for (int markings : {0, 1})
            out.push_back({OVERLAY_WAVEFORM, 2, markings, 0, 0, setting, 50});
    for (int size : {0, 1})
        for (int setting : {1 * 3 + 0, 3 * 3 + 0, 3 * 3 + 2})
            for (int flips = 0; flips < 4; ++flips)
                out.push_back({OVERLAY_WAVEFORM, size, flips & 1, flips >> 1, flips, setting, 100});
    out.push_back({OVERLAY_WAVEFORM, 2, 1, 1, 3, 9, 20});
    for (int size : {0, 1, 2})
        for (int flips = 0; flips < 4; ++flips) {
            out.push_back({OVERLAY_HISTOGRAM, size, flips == 1 || flips == 2, 0, flips, 0, 0});
            out.push_back({OVERLAY_VECTORSCOPE, size, flips & 1, 0, flips, 0, 30});
            out.push_back({OVERLAY_VECTORSCOPE, size, !(flips & 1), 0, flips, 1, 100});
        }
    for (int size : {1, 2})
        for (int flips = 0; flips < 4; ++flips)
            for (int markings : {0, 1})
                out.push_back({OVERLAY_YCBCR_PARADE, size, markings, 0, flips, 0, size == 1 ? 40 : 100});
    return out;
}

#include "overlays_golden_digests.inc"

using overlays_golden_test = all_scopes_test;

const overlay_scope_t &golden_scope(int id)
{
    switch (id) {
    case OVERLAY_WAVEFORM: return overlays_waveform;
    case OVERLAY_HISTOGRAM: return overlays_lumahistogram;
    case OVERLAY_YCBCR_PARADE: return overlays_ycbcrparade;
    default: return overlays_ycbcrvectorscope;
    }
}

TEST_F(overlays_golden_test, EveryPlaneMatchesItsRecordedDigest)
{
    const std::vector<golden_case> cases = golden_cases();
    std::vector<golden_digest> got;
    for (int fi = 0; fi < static_cast<int>(std::size(kGoldenFrames)); ++fi) {
        const golden_frame &gf = kGoldenFrames[fi];
        const std::vector<uint8_t> frame = gf.make(gf.w, gf.h);
        const std::vector<uint8_t> before = gf.make(gf.w, gf.h / 2);
        for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
            const golden_case &c = cases[i];
            const overlay_scope_t &scope = golden_scope(c.scope);
            if (c.scope == OVERLAY_WAVEFORM) {
                waveform_set_resolution(c.setting / 3);
                waveform_set_style(c.setting % 3);
            } else if (c.scope == OVERLAY_VECTORSCOPE) {
                ycbcrvectorscope_set_zoom(c.setting);
            }
            // The pass before: another picture, half the height.
            ASSERT_EQ(
                scope.configure(c.size, {gf.w, gf.h / 2}, c.markings, c.param, c.flips & 1, c.flips >> 1, c.intensity),
                0);
            const scope_dims d = dimensions_of(scope);
            plane_buffer plane(d.w, d.h);
            scope.compute(before.data(), plane.data());
            ASSERT_EQ(
                scope.configure(c.size, {gf.w, gf.h}, c.markings, c.param, c.flips & 1, c.flips >> 1, c.intensity), 0);
            ASSERT_EQ(dimensions_of(scope), d);
            scope.compute(frame.data(), plane.data());
            ASSERT_TRUE(plane.guards_intact());
            got.push_back({fi, i, digest(plane)});
        }
    }
    // On a difference, the whole table as it is now, to be pasted when a
    // change of a plane is meant.
    bool same = got.size() == std::size(kGoldenDigests);
    for (size_t i = 0; same && i < got.size(); ++i)
        same = got[i].frame == kGoldenDigests[i].frame && got[i].index == kGoldenDigests[i].index &&
               got[i].value == kGoldenDigests[i].value;
    if (!same) {
        std::string table;
        for (size_t i = 0; i < got.size(); ++i) {
            char line[96];
            const bool differs = i >= std::size(kGoldenDigests) || got[i].value != kGoldenDigests[i].value;
            std::snprintf(line, sizeof line, "    {%d, %d, 0x%016" PRIx64 "ull},%s\n", got[i].frame, got[i].index,
                          got[i].value, differs ? " // differs" : "");
            table += line;
        }
        ADD_FAILURE() << "planes drawn differently from the recorded digests:\n" << table;
    }
}

} // namespace
