// The picture modes and the exposure and focus tools of the simulated FPGA.
// Every decision is taken on the picture as the scaler left it, so one
// tool's paint never changes what another sees.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "sim_fpga_stages.h"

namespace
{

constexpr uint8_t kBlack = 16, kWhite = 235;

// Zebra stripes: zebra 1 rises to the right, 4 pixels of every 8 along a
// row; zebra 2 falls to the right, 3 of every 12. Both crawl by a pixel
// every other frame, in opposite directions.
struct stripes {
    int period, width;
    int start; // the first column of the row's first stripe, in [-width, period)
};

stripes stripes_of(int which, int y, uint64_t frame_number)
{
    const int phase = static_cast<int>((frame_number / 2) % 24);
    if (which == 0) {
        // Column x is striped when (x + y - phase) mod 8 < 4.
        const int at = (y + 24 - phase) & 7;
        return {8, 4, at == 0 ? 0 : 8 - at};
    }
    // Column x is striped when (x - y + phase) mod 12 < 3.
    const int at = ((phase - y) % 12 + 12) % 12;
    return {12, 3, at == 0 ? 0 : 12 - at};
}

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
            fpga_ycc c{static_cast<uint8_t>(l), 128, 128};
            if (band >= 0)
                c = fpga_ycc_of_rgb(t.false_colour->bands[band].argb);
            const bool keeps = band < 0 && !t.false_colour->grey_elsewhere;
            t.false_colour_of[l] = keeps ? kFalseColourKeeps : static_cast<uint32_t>(c.y | c.cb << 8 | c.cr << 16);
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

bool fpga_tools::measures() const { return false_colour || zebras[0].on || zebras[1].on || peaking_gain || focus; }

void fpga_tools::paint(fpga_row &row, const uint8_t *up, const uint8_t *at, const uint8_t *down,
                       uint64_t frame_number) const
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
    auto left = [&](int x) { return at[std::max(x - 1, 0)]; };
    auto right = [&](int x) { return at[std::min(x + 1, w - 1)]; };
    // Peaking sharpens: each pixel moves away from its neighbours' mean by
    // up to twice the difference.
    if (peaking_gain) {
        for (int x = 0; x < w; ++x) {
            const int around = left(x) + right(x) + up[x] + down[x];
            luma[x] = fpga_clamp8(luma[x] + (4 * at[x] - around) * peaking_gain / 32);
        }
    }
    if (false_colour) {
        const uint32_t *const table = false_colour_of;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = table[at[x]];
            if (c != kFalseColourKeeps) {
                luma[x] = static_cast<uint8_t>(c);
                cb[x] = static_cast<uint8_t>(c >> 8);
                cr[x] = static_cast<uint8_t>(c >> 16);
            }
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
        const int second = focus_level2 > 0 ? focus_level2 : 256;
        // The largest step across each pixel, worked out for the whole row
        // first: a loop of byte arithmetic that the compiler can do many
        // pixels at a time.
        thread_local std::vector<uint8_t> steps;
        steps.resize(static_cast<size_t>(w));
        uint8_t *const step = steps.data();
        auto difference = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a > b ? a - b : b - a); };
        auto largest = [&](int x, uint8_t l, uint8_t r) {
            const uint8_t across = difference(l, r), along = difference(up[x], down[x]);
            step[x] = across > along ? across : along;
        };
        largest(0, left(0), right(0));
        for (int x = 1; x + 1 < w; ++x)
            largest(x, at[x - 1], at[x + 1]);
        largest(w - 1, left(w - 1), right(w - 1));
        for (int x = 0; x < w; ++x)
            if (step[x] > pass)
                set(x, step[x] > second ? focus_colour2 : focus_colour);
    }
    for (int z = 0; z < 2; ++z) {
        if (!zebras[z].on)
            continue;
        const int lower = zebras[z].lower, upper = zebras[z].upper;
        const stripes st = stripes_of(z, y, frame_number);
        // The stripe that starts before column 0 (start < 0) is cut there.
        for (int x0 = st.start - (st.start > 0 ? st.period : 0); x0 < w; x0 += st.period)
            for (int x = std::max(x0, 0); x < std::min(x0 + st.width, w); ++x) {
                const int l = at[x];
                if (l >= lower && l <= upper)
                    set(x, {l >= 128 ? kBlack : kWhite, 128, 128});
            }
    }
}
