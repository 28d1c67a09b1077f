// The picture modes and the exposure and focus tools of the simulated FPGA.
// Every decision is taken on the picture as the colour path left it, so one
// tool's paint never changes what another sees.
#include <algorithm>
#include <cstdlib>

#include "sim_fpga_stages.h"

namespace
{

constexpr uint8_t kBlack = 16, kWhite = 235;

// Zebra stripes: zebra 1 rises to the right, 4 of every 8 pixels along a
// row; zebra 2 falls to the right, 3 of every 12. Both crawl by a pixel
// every other frame, in opposite directions.
struct stripes {
    int phase;
    explicit stripes(uint64_t frame_number) : phase(static_cast<int>((frame_number / 2) % 24)) {}
    // The stripe test of one zebra for a row: true at the columns striped.
    template <class Paint> void row(int which, int y, int w, Paint paint) const
    {
        if (which == 0) {
            const int offset = y + 24 - phase;
            for (int x = 0; x < w; ++x)
                if (((x + offset) & 7) < 4)
                    paint(x);
        } else {
            // x - y + phase, kept positive for the modulo.
            const int offset = ((phase - y) % 12 + 12) % 12;
            for (int x = 0, m = offset; x < w; ++x, m = m == 11 ? 0 : m + 1)
                if (m < 3)
                    paint(x);
        }
    }
};

} // namespace

fpga_tools fpga_tools::decode(const sim_fpga_video_regs &r)
{
    using namespace fpga_reg;
    fpga_tools t;
    t.mono = fpga_bits(r, kPicture, 4, 1) != 0;
    t.blue_only = fpga_bits(r, kPicture, 6, 1) != 0;
    if (fpga_bits(r, kMisc, 3, 1))
        t.false_colour = &false_colour_maker();
    else if (fpga_bits(r, kPicture, 5, 1))
        t.false_colour = &false_colour_standard();
    if (t.false_colour) {
        for (int l = 0; l < 256; ++l) {
            const int band = false_colour_band_of(*t.false_colour, l);
            if (band >= 0)
                t.false_colour_of[l] = fpga_ycc_of_rgb(t.false_colour->bands[band].argb);
            else if (t.false_colour->grey_elsewhere)
                t.false_colour_of[l] = {static_cast<uint8_t>(l), 128, 128};
            else
                t.false_colour_keeps[l] = true;
        }
    }
    t.zebras[0] = {fpga_bits(r, kScopes, 0, 1) != 0, r.regs[kZebra1Lower], r.regs[kZebra1Upper]};
    t.zebras[1] = {fpga_bits(r, kScopes, 1, 1) != 0, r.regs[kZebra2Lower], r.regs[kZebra2Upper]};
    if (fpga_bits(r, kMisc, 7, 1))
        t.peaking_gain = fpga_bits(r, kPeakingGain, 0, 4) + 1;
    t.focus = fpga_bits(r, kPicture, 7, 1) != 0;
    t.focus_level = r.regs[kFocusLevel];
    t.focus_level2 = r.regs[kFocusLevel2];
    t.focus_colour = {r.regs[kFocusColour], r.regs[kFocusColour + 1], r.regs[kFocusColour + 2]};
    t.focus_colour2 = {r.regs[kFocusColour2], r.regs[kFocusColour2 + 1], r.regs[kFocusColour2 + 2]};
    t.focus_mono = fpga_bits(r, kFocusMono, 0, 1) != 0;
    return t;
}

bool fpga_tools::on() const
{
    return mono || blue_only || false_colour || zebras[0].on || zebras[1].on || peaking_gain || focus;
}

bool fpga_tools::measures() const
{
    return false_colour || zebras[0].on || zebras[1].on || peaking_gain || focus;
}

void fpga_tools::paint(fpga_row &row, const fpga_measured &m, uint64_t frame_number) const
{
    const int y = row.y, w = row.w;
    // Locals, so that stores through the byte pointers do not make the
    // compiler load the row's pointers again.
    uint8_t *const luma = row.luma, *const cb = row.cb, *const cr = row.cr;
    auto set = [&](int x, fpga_ycc c) {
        luma[x] = c.y;
        cb[x] = c.cb;
        cr[x] = c.cr;
    };
    // Blue only shows the blue channel as a grey picture, to judge noise.
    if (blue_only)
        for (int x = 0; x < w; ++x)
            set(x, {fpga_clamp8(fpga_blue(luma[x], cb[x])), 128, 128});
    if (mono)
        for (int x = 0; x < w; ++x)
            cb[x] = cr[x] = 128;
    if (!measures())
        return;
    // The measured lumas of this row and the rows above and below (the
    // picture's edge repeats its last row); pixel x at byte 2x + 1.
    const uint8_t *up = m.row(std::max(y - 1, 0)) + 1, *at = m.row(y) + 1, *down = m.row(std::min(y + 1, m.h - 1)) + 1;
    auto left = [&](int x) { return at[2 * std::max(x - 1, 0)]; };
    auto right = [&](int x) { return at[2 * std::min(x + 1, w - 1)]; };
    // Peaking sharpens: each pixel moves away from its neighbours' mean by
    // up to twice the difference.
    if (peaking_gain) {
        for (int x = 0; x < w; ++x) {
            const int around = left(x) + right(x) + up[2 * x] + down[2 * x];
            luma[x] = fpga_clamp8(luma[x] + (4 * at[2 * x] - around) * peaking_gain / 32);
        }
    }
    if (false_colour) {
        for (int x = 0; x < w; ++x) {
            const int l = at[2 * x];
            if (!false_colour_keeps[l])
                set(x, false_colour_of[l]);
        }
    }
    // Focus assist marks the pixels across which the luma steps by more
    // than the threshold, horizontally or vertically.
    if (focus) {
        if (focus_mono)
            for (int x = 0; x < w; ++x)
                cb[x] = cr[x] = 128;
        // A step passes when it exceeds the lower of the two thresholds in
        // use; the second colour marks those above the second threshold.
        const int pass = focus_level2 > 0 ? std::min(focus_level, focus_level2) : focus_level;
        auto mark = [&](int x, int l, int r) {
            const int e = std::max(std::abs(r - l), std::abs(down[2 * x] - up[2 * x]));
            if (e > pass)
                set(x, focus_level2 > 0 && e > focus_level2 ? focus_colour2 : focus_colour);
        };
        mark(0, left(0), right(0));
        for (int x = 1; x + 1 < w; ++x)
            mark(x, at[2 * x - 2], at[2 * x + 2]);
        mark(w - 1, left(w - 1), right(w - 1));
    }
    const stripes pattern(frame_number);
    for (int z = 0; z < 2; ++z) {
        const zebra &zb = zebras[z];
        if (!zb.on)
            continue;
        const int lower = zb.lower, upper = zb.upper;
        pattern.row(z, y, w, [&](int x) {
            const int l = at[2 * x];
            if (l >= lower && l <= upper)
                set(x, {l >= 128 ? kBlack : kWhite, 128, 128});
        });
    }
}
