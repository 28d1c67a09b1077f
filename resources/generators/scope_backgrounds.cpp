// Writes the graticules the software scopes draw under their traces: raw
// packed 4:2:2 (U, Y0, V, Y1), top row first, no header, studio range on
// black (Y 16). Lines and labels stay dim, since a trace brightens what
// lies under it.
//
// The full-width pictures serve the full-screen size too, which the display
// doubles vertically: their text is drawn twice as wide as high, so that it
// reads square there.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "resgen.h"

namespace
{

using namespace resgen;

constexpr double kPi = 3.14159265358979323846;
constexpr uint8_t kBlack = 16;
constexpr uint8_t kLine = 56;   // level lines, circles, axes
constexpr uint8_t kMinor = 38;  // the lines between
constexpr uint8_t kLegal = 80;  // the limits of the legal range
constexpr uint8_t kLabel = 128; // text

struct picture : yuv_picture {
    using yuv_picture::yuv_picture;

    void dot(int x, int y, uint8_t luma, uint8_t cb = 128, uint8_t cr = 128) { set(x, y, luma, cb, cr); }

    void hline(int x0, int x1, int y, uint8_t luma, int dash = 0)
    {
        for (int x = x0; x < x1; ++x)
            if (!dash || (x / dash) % 2 == 0)
                dot(x, y, luma);
    }
    void vline(int x, int y0, int y1, uint8_t luma, int dash = 0)
    {
        for (int y = y0; y < y1; ++y)
            if (!dash || (y / dash) % 2 == 0)
                dot(x, y, luma);
    }
    void label(const std::string &s, int x, int y, int sx, int sy, uint8_t luma = kLabel)
    {
        text(s, x, y, sx, sy, luma);
    }
    static int text_width(const std::string &s, int sx) { return static_cast<int>(s.size()) * 6 * sx - sx; }
};

// ---- waveforms: level rows 0 (value 255) to 255 (value 0) ----

int row_of(int value) { return 255 - value; }

// Level lines with their labels at the left, the line starting after the
// widest label.
struct level_mark {
    int value;
    const char *text;
    uint8_t luma;
    int dash;
};

void level_lines(picture &p, const std::vector<level_mark> &marks, int sx, int sy)
{
    const int margin = 4 + picture::text_width("255", sx) + 4 * sx;
    for (const level_mark &m : marks) {
        const int row = row_of(m.value);
        p.hline(margin, p.w, row, m.luma, m.dash);
        if (m.text[0]) {
            const int y = std::clamp(row - 3 * sy, 0, 255 - 7 * sy);
            p.label(m.text, 4 + picture::text_width("255", sx) - picture::text_width(m.text, sx), y, sx, sy);
        }
    }
}

std::vector<uint8_t> waveform(int w, bool ire)
{
    const int rows = ire ? 256 : 288;
    const int sx = w > 320 ? 2 : 1, sy = 1;
    picture p(w, rows, kBlack);
    std::vector<level_mark> marks;
    if (ire) {
        // 0 IRE is studio black (16), 100 IRE studio white (235).
        for (int ire_level = 0; ire_level <= 100; ire_level += 10) {
            const int value = 16 + (219 * ire_level + 50) / 100;
            const bool major = ire_level % 20 == 0;
            static const char *const kTexts[] = {"0", "20", "40", "60", "80", "100"};
            marks.push_back({value, major ? kTexts[ire_level / 20] : "", major ? kLine : kMinor, major ? 0 : 4});
        }
        p.label("IRE", w - picture::text_width("IRE", sx) - 4, 4, sx, sy);
    } else {
        marks = {{0, "0", kLine, 0},      {16, "16", kLegal, 6},   {64, "64", kMinor, 4}, {128, "128", kLine, 0},
                 {192, "192", kMinor, 4}, {235, "235", kLegal, 6}, {255, "255", kLine, 0}};
        // The row under the trace holds the scale's name.
        p.hline(0, w, 256, kMinor);
        p.label("0-255", 4, 266, sx, sy);
    }
    level_lines(p, marks, sx, sy);
    return p.uyvy();
}

// ---- luma histogram: one column per level, bars rising from row 255 ----

std::vector<uint8_t> histogram(int w)
{
    const int pitch = w / 256;
    const int sx = pitch > 1 ? 2 : 1;
    picture p(w, 288, kBlack);
    // A quarter, half, three quarters and all of the tallest bar.
    for (int q = 1; q <= 4; ++q)
        p.hline(0, w, 255 - 253 * q / 4 - (q == 4 ? 1 : 0), q == 4 ? kLine : kMinor, 4);
    p.hline(0, w, 256, kLine);
    struct mark {
        int level;
        const char *text;
        uint8_t luma;
    };
    std::vector<mark> marks = {
        {0, "0", kLine}, {64, "64", kMinor}, {128, "128", kLine}, {192, "192", kMinor}, {255, "255", kLine}};
    if (pitch > 1) {
        marks.push_back({16, "16", kLegal});
        marks.push_back({235, "235", kLegal});
    }
    for (const mark &m : marks) {
        const int centre = m.level * pitch + pitch / 2;
        p.vline(centre, 0, 256, m.luma, m.luma == kLine ? 0 : 3);
        const int tw = picture::text_width(m.text, sx);
        p.label(m.text, std::clamp(centre - tw / 2, 0, w - tw), 266, sx, 1);
    }
    return p.uyvy();
}

// ---- YCbCr parade: three waveforms side by side ----

std::vector<uint8_t> parade(int w)
{
    picture p(w, 288, kBlack);
    const int panel = (w / 2 / 3) * 2; // pixels; the last panel takes the rest
    const int start[3] = {0, panel, 2 * panel};
    const int end[3] = {panel, 2 * panel, w};
    const char *const names[3] = {"Y", "CB", "CR"};
    const uint8_t cb[3] = {128, 150, 128}, cr[3] = {128, 128, 150};
    for (int k = 0; k < 3; ++k) {
        p.fill(start[k], 0, end[k], 256, kBlack, cb[k], cr[k]);
        for (auto [value, luma, dash] :
             {std::tuple{16, kLegal, 6}, std::tuple{64, kMinor, 4}, std::tuple{128, kLine, 0},
              std::tuple{192, kMinor, 4}, std::tuple{235, kLegal, 6}})
            for (int x = start[k] + 2; x < end[k] - 2; ++x)
                if (!dash || (x / dash) % 2 == 0)
                    p.set(x, row_of(value), luma, cb[k], cr[k]);
        const int tw = picture::text_width(names[k], 2);
        p.label(names[k], (start[k] + end[k] - tw) / 2, 266, 2, 1);
        if (k == 0)
            for (auto [value, text] : {std::pair{16, "16"}, std::pair{128, "128"}, std::pair{235, "235"}})
                p.label(text, 4, row_of(value) - 8, 2, 1);
    }
    p.hline(0, w, 256, kLine);
    p.vline(panel, 0, 288, kLine);
    p.vline(2 * panel, 0, 288, kLine);
    return p.uyvy();
}

// ---- vectorscope: Cb to the right, Cr upward ----

// The 75 % colour bars in BT.709 studio range, as (Cb, Cr), from their
// R'G'B'.
struct target {
    const char *name;
    double r, g, b;
};
constexpr target kTargets[] = {
    {"YL", 1, 1, 0}, {"CY", 0, 1, 1}, {"G", 0, 1, 0}, {"MG", 1, 0, 1}, {"R", 1, 0, 0}, {"B", 0, 0, 1},
};

void chroma_of(const target &t, double *cb, double *cr)
{
    const double r = 0.75 * t.r, g = 0.75 * t.g, b = 0.75 * t.b;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    *cb = 128 + 224 * (b - y) / 1.8556;
    *cr = 128 + 224 * (r - y) / 1.5748;
}

std::vector<uint8_t> vectorscope(int side, bool zoomed)
{
    picture p(side, side, kBlack);
    const int c = side / 256;
    const double cell = zoomed ? 2 * c : c;
    const double first = zoomed ? 64 : 0;
    // Pixel centre of a code value on each axis.
    auto px = [&](double cb) { return cell * (cb - first) + cell / 2; };
    auto py = [&](double cr) { return side - cell * (cr - first + 1) + cell / 2; };
    const double cx = px(128), cy = py(128);
    const int thick = side >= 512 ? 2 : 1;
    auto spot = [&](double x, double y, uint8_t luma, uint8_t cb = 128, uint8_t cr = 128) {
        for (int i = 0; i < thick; ++i)
            for (int j = 0; j < thick; ++j)
                p.dot(static_cast<int>(std::floor(x)) + i, static_cast<int>(std::floor(y)) + j, luma, cb, cr);
    };
    auto circle = [&](double radius, uint8_t luma, int dash) {
        const int steps = static_cast<int>(radius * 8) + 8;
        for (int i = 0; i < steps; ++i) {
            if (dash && (i * 64 / steps) % 2)
                continue;
            const double a = 2 * kPi * i / steps;
            spot(cx + radius * std::cos(a), cy - radius * std::sin(a), luma);
        }
    };
    auto segment = [&](double x0, double y0, double x1, double y1, uint8_t luma, uint8_t cb = 128, uint8_t cr = 128) {
        const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2) + 1;
        for (int i = 0; i <= steps; ++i)
            spot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, luma, cb, cr);
    };

    // Axes and the saturation circles (112 codes is the edge of the legal
    // range: 16 to 240).
    segment(0, cy, side - 1, cy, kMinor);
    segment(cx, 0, cx, side - 1, kMinor);
    circle(112 * cell, kLine, 0);
    circle(56 * cell, kMinor, 1);
    circle(28 * cell, kMinor, 1);

    // The skin-tone line, 123 degrees from the Cb axis, out to the edge.
    const double skin = 123 * kPi / 180;
    segment(cx, cy, cx + 112 * cell * std::cos(skin), cy - 112 * cell * std::sin(skin), kLegal);

    // A box of +-6 codes around each bar's target, in the bar's colour, with
    // its name outside.
    const int text_scale = std::max(1, c);
    for (const target &t : kTargets) {
        double cb = 0, cr = 0;
        chroma_of(t, &cb, &cr);
        const auto ucb = static_cast<uint8_t>(std::lround(cb)), ucr = static_cast<uint8_t>(std::lround(cr));
        const double x0 = px(cb - 6), x1 = px(cb + 6), y0 = py(cr + 6), y1 = py(cr - 6);
        segment(x0, y0, x1, y0, kLegal, ucb, ucr);
        segment(x0, y1, x1, y1, kLegal, ucb, ucr);
        segment(x0, y0, x0, y1, kLegal, ucb, ucr);
        segment(x1, y0, x1, y1, kLegal, ucb, ucr);
        const double dx = px(cb) - cx, dy = py(cr) - cy, len = std::hypot(dx, dy);
        const double out = 12 * cell + 8 * text_scale;
        const int tw = picture::text_width(t.name, text_scale);
        const int lx = static_cast<int>(px(cb) + dx / len * out) - tw / 2;
        const int ly = static_cast<int>(py(cr) + dy / len * out) - 7 * text_scale / 2;
        p.label(t.name, lx, ly, text_scale, text_scale);
    }
    if (zoomed)
        p.label("X2", side - picture::text_width("X2", text_scale) - 4 * text_scale, 4 * text_scale, text_scale,
                text_scale);
    return p.uyvy();
}

} // namespace

int main(int argc, char **argv)
{
    return run(argc, argv, [](const std::string &dir) {
        struct file {
            std::string name;
            std::vector<uint8_t> bytes;
            size_t expected;
        };
        std::vector<file> files = {
            {"waveform-bg-small.uyvy", waveform(320, false), 184320},
            {"waveform-bg.uyvy", waveform(1280, false), 737280},
            {"waveform-bg-ire-small.uyvy", waveform(320, true), 163840},
            {"waveform-bg-ire.uyvy", waveform(1280, true), 655360},
            {"histogram-bg-small.uyvy", histogram(256), 147456},
            {"histogram-bg.uyvy", histogram(1280), 737280},
            {"ycbcrparade-bg.uyvy", parade(1280), 737280},
        };
        for (int side : {256, 512, 768})
            for (bool zoomed : {false, true}) {
                char name[64];
                snprintf(name, sizeof(name), "vectorscope-bg%s-%d.uyvy", zoomed ? "-x2" : "", side);
                files.push_back({name, vectorscope(side, zoomed), static_cast<size_t>(side) * side * 2});
            }
        for (const file &f : files) {
            if (f.bytes.size() != f.expected) {
                fprintf(stderr, "%s: %zu bytes, not %zu\n", f.name.c_str(), f.bytes.size(), f.expected);
                return false;
            }
            if (!write_file(dir + "/" + f.name, f.bytes))
                return false;
        }
        return true;
    });
}
