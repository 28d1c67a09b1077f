// What the picture stages of the simulated FPGA share (sim_fpga_picture.h
// gives their order): the register fields they read, colours of the
// studio-range picture, a row of the picture in 4:4:4 that they paint, and
// the picture as the scaler left it, which the tools and scopes
// measure. Private to sim/src/models.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resources/false_colour.h"
#include "sim/models/sim_fpga_picture.h"

namespace fpga_reg
{
constexpr uint8_t kScale = 0x05;        // bits 4-5 de-squeeze, bit 6 DSLR scaling
constexpr uint8_t kMisc = 0x09;         // bit 2 G-B-R parade, bit 3 maker's false colour, bit 7 peaking
constexpr uint8_t kAudio = 0x13;        // bit 2 audio meters
constexpr uint8_t kFocusLevel = 0x18;   // focus-assist threshold
constexpr uint8_t kFocusLevel2 = 0x1a;  // second threshold
constexpr uint8_t kFocusColour2 = 0x1b; // Y, Cb, Cr of the second colour
constexpr uint8_t kPicture = 0x40;      // guides 0-3, mono 4, standard false colour 5, blue only 6, focus 7
constexpr uint8_t kScopes = 0x41;       // zebras 0-1, scopes 3-6, scope family 7
constexpr uint8_t kAspect = 0x42;
constexpr uint8_t kSafe = 0x43;
constexpr uint8_t kCrosshair = 0x44;
constexpr uint8_t kCrosshatch = 0x45;
constexpr uint8_t kGuideOpacity = 0x46;
constexpr uint8_t kZebra1Upper = 0x4b;
constexpr uint8_t kZebra1Lower = 0x4c;
constexpr uint8_t kZebra2Upper = 0x50;
constexpr uint8_t kZebra2Lower = 0x51;
constexpr uint8_t kScopeLook = 0x5a;     // waveform mode 0-1, opacities: waveform 2-3, parade 4-5, vectorscope 6-7
constexpr uint8_t kFocusColour = 0x5b;   // Y, Cb, Cr
constexpr uint8_t kFocusMono = 0x5e;     // bit 0
constexpr uint8_t kScopePlace = 0x5f;    // waveform size 0-1 and location 2-3, parade size 4-5
constexpr uint8_t kCustomGuide = 0x72;   // on 0, style 1, colour 2-4, opacity 5-6
constexpr uint8_t kCustomCorners = 0x73; // 0x73-0x7a: left, top, right, bottom (high, low)
constexpr uint8_t kPeakingGain = 0x7b;
} // namespace fpga_reg

inline int fpga_bits(const sim_fpga_video_regs &r, uint8_t reg, int shift, int width)
{
    return (r.regs[reg] >> shift) & ((1 << width) - 1);
}

// One colour of the picture: BT.709, studio range.
struct fpga_ycc {
    uint8_t y = 16, cb = 128, cr = 128;
};
// 0xRRGGBB (any alpha byte is ignored), full-range RGB.
fpga_ycc fpga_ycc_of_rgb(uint32_t rgb);

// The guides' colour codes (0 red ... 7 black) and opacity codes (0 100 %
// ... 3 25 %), as blend weights out of 256.
fpga_ycc fpga_guide_colour(int code);
int fpga_opacity(int code);

// A row of the picture on its way out, in 4:4:4: the stages paint pixels,
// and a pair's chroma is the mean of its two pixels' when the row is packed
// again.
struct fpga_row {
    int y = 0;
    int w = 0;
    uint8_t *luma = nullptr, *cb = nullptr, *cr = nullptr;

    void set(int x, fpga_ycc c)
    {
        luma[x] = c.y;
        cb[x] = c.cb;
        cr[x] = c.cr;
    }
    // `c` over the pixels [x0, x1) (clipped to the row) with weight
    // `alpha` out of 256.
    void blend(int x0, int x1, fpga_ycc c, int alpha);
    void blend_pixel(int x, fpga_ycc c, int alpha)
    {
        luma[x] = mix(luma[x], c.y, alpha);
        cb[x] = mix(cb[x], c.cb, alpha);
        cr[x] = mix(cr[x], c.cr, alpha);
    }
    static uint8_t mix(int under, int over, int alpha)
    {
        return static_cast<uint8_t>(under + ((over - under) * alpha >> 8));
    }
};

// The frame as the scaler delivered it, which the scopes measure
// before anything is drawn. Its rows may run upside down (no scope minds);
// when `mirrored`, its columns run right to left.
struct fpga_measured {
    const uint8_t *frame = nullptr;
    int w = 0, h = 0;
    size_t stride = 0;
    bool mirrored = false;

    const uint8_t *row(int y) const { return frame + static_cast<size_t>(y) * stride; }
    // The picture's column of frame column x.
    int column(int x) const { return mirrored ? w - 1 - x : x; }
};

// Studio-range R, G and B codes of a BT.709 pixel (16 black, 235 white),
// unclamped.
inline int fpga_red(int y, int cr) { return y + ((cr - 128) * 1577 >> 10); }
inline int fpga_green(int y, int cb, int cr) { return y - (((cb - 128) * 188 + (cr - 128) * 469) >> 10); }
inline int fpga_blue(int y, int cb) { return y + ((cb - 128) * 1858 >> 10); }
inline uint8_t fpga_clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Stage 2: the scaler.
struct fpga_geometry {
    int zoom_level = 0;  // 0 off, 1 one input pixel to one panel pixel, 2 to two
    int zoom_region = 0; // 0 centre, 1 upper left, 2 upper right, 3 lower left, 4 lower right
    bool dslr = false;
    int squeeze = 0; // 0 off, 1 1.3x, 2 1.5x, 3 2.0x

    static fpga_geometry decode(const sim_fpga_video_regs &r);
    bool on() const { return zoom_level != 0 || dslr || squeeze != 0; }
    // `flip`: how the frame was turned (bit 0 horizontally, bit 1
    // vertically), so that a zoom region is the picture's own corner.
    void apply(uint8_t *frame, int w, int h, size_t stride, int input_width, int flip) const;
};

// Stages 3 and 4: picture modes and tools.
struct fpga_tools {
    bool mono = false;
    bool blue_only = false;
    const false_colour_scheme *false_colour = nullptr;
    // Per luma: what false colour paints (the band's colour, or grey) as
    // Y | Cb << 8 | Cr << 16, or kFalseColourKeeps for a level of no band
    // in a scheme that leaves those alone.
    static constexpr uint32_t kFalseColourKeeps = 0xff000000u;
    uint32_t false_colour_of[256] = {};
    struct zebra {
        bool on = false;
        int lower = 0, upper = 0;
    } zebras[2];
    int peaking_gain = 0; // 0 off, else 1..16
    bool focus = false;
    int focus_level = 0, focus_level2 = 0;
    fpga_ycc focus_colour, focus_colour2;
    bool focus_mono = false;

    static fpga_tools decode(const sim_fpga_video_regs &r);
    bool on() const;
    // Whether the tools look at the picture as the scaler left it.
    bool measures() const;
    // `up`, `at`, `down`: the lumas of the row and of the rows above and
    // below as the scaler left them (a row itself at the picture's
    // edge), one byte per pixel.
    void paint(fpga_row &row, const uint8_t *up, const uint8_t *at, const uint8_t *down, uint64_t frame_number) const;
};

// Stage 5: guides.
struct fpga_guides {
    struct guide {
        bool on = false;
        fpga_ycc colour;
        int alpha = 256;
    };
    guide aspect, safe, crosshair, crosshatch, custom;
    int aspect_ratio = 0; // 0 16:9, 1 2.35:1, 2 1.85:1, 3 4:3
    bool aspect_line = false;
    int safe_percent = 100;
    bool crosshair_small = false;
    bool crosshatch_fine = false;
    bool custom_line = false;
    int custom_left = 0, custom_top = 0, custom_right = 0, custom_bottom = 0; // inclusive

    static fpga_guides decode(const sim_fpga_video_regs &r);
    bool on() const { return aspect.on || safe.on || crosshair.on || crosshatch.on || custom.on; }
    void paint(fpga_row &row, int h) const;
};

// A picture the scopes lay over the frame: w x h pixels at (x, y), a
// background colour at a weight out of 256 with opaque ink over it.
struct fpga_overlay {
    int x = 0, y = 0, w = 0, h = 0;
    fpga_ycc background;
    int alpha = 256;
    std::vector<uint8_t> luma, cb, cr, inked;

    void reset(int x0, int y0, int width, int height, fpga_ycc background_colour, int background_alpha);
    void set(int px, int py, fpga_ycc c);
    void fill(int x0, int y0, int x1, int y1, fpga_ycc c);
    void paint(fpga_row &row) const;
};

// Stage 6: scopes and audio meters.
struct fpga_scopes {
    bool waveform = false, parade = false, vectorscope = false, histogram = false, meters = false;
    int waveform_mode = 0; // 0 luma, 1 Cb, 2 Cr
    int waveform_alpha = 256, parade_alpha = 256, vectorscope_alpha = 256;
    int waveform_size = 0;   // 0 full width, 1 full width tall, 2 small
    int waveform_corner = 0; // small only: 0 lower left, 1 lower right, 2 upper left, 3 upper right
    int parade_size = 0;     // 0 full width, 1 full width tall
    bool parade_gbr = false;
    std::array<uint8_t, 64> meter_bytes{};

    static fpga_scopes decode(const sim_fpga_video_regs &r);
    bool on() const { return waveform || parade || vectorscope || histogram || meters; }
    bool measures() const { return waveform || parade || vectorscope || histogram; }
    // This frame's scope pictures, in the order they are laid over it, in
    // the first elements of `pool` (grown when short); how many.
    int measure(const fpga_measured &m, std::vector<fpga_overlay> &pool) const;
};

struct sim_fpga_stages {
    fpga_geometry geometry;
    fpga_tools tools;
    fpga_guides guides;
    fpga_scopes scopes;
};
