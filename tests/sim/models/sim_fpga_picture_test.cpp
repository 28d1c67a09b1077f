// What the simulated FPGA draws into the picture, set up through the FPGA
// driver's setters as the application sets it: on small synthetic frames,
// what a person checking each tool would look at.
#include "sim/models/sim_fpga_picture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "brenmar/devices/fpga.h"
#include "fpga_fixture.h"
#include "sim/models/sim_camera.h"

namespace
{

using ycc = std::array<int, 3>;

// Colours of the studio-range BT.709 picture.
const ycc kRed{63, 102, 240}, kGuideGreen{125, 68, 57}, kYellow{219, 16, 138}, kGuideBlue{29, 223, 119},
    kMagenta{78, 214, 230}, kYccGrey{126, 128, 128}, kYccBlack{16, 128, 128};

// A packed UYVY frame.
struct frame {
    int w, h;
    std::vector<uint8_t> px;

    frame(int width, int height, ycc c = {180, 128, 128}) : w(width), h(height), px(static_cast<size_t>(w) * h * 2)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                set(x, y, c);
    }
    size_t at(int x, int y) const { return (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 2; }
    int luma(int x, int y) const { return px[at(x, y) + 1]; }
    ycc colour(int x, int y) const { return {luma(x, y), px[at(x & ~1, y)], px[at(x & ~1, y) + 2]}; }
    void set(int x, int y, ycc c)
    {
        px[at(x, y) + 1] = static_cast<uint8_t>(c[0]);
        px[at(x & ~1, y)] = static_cast<uint8_t>(c[1]);
        px[at(x & ~1, y) + 2] = static_cast<uint8_t>(c[2]);
    }
};

bool near(const ycc &a, const ycc &b, int tolerance = 1)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

// `over` laid on `under` at `percent` opacity.
ycc mixed(const ycc &under, const ycc &over, int percent)
{
    ycc out;
    for (int i = 0; i < 3; ++i)
        out[i] = under[i] + (over[i] - under[i]) * percent / 100;
    return out;
}

std::string text(const ycc &c)
{
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class sim_fpga_picture_test : public fpga_sim_test
{
protected:
    // What the FPGA draws after its colour path, with the registers as set.
    void draw(frame &f, uint64_t frame_number = 0)
    {
        fpga_->picture()->draw(f.px.data(), f.w, f.h, static_cast<size_t>(f.w) * 2, frame_number);
    }
    void scale(frame &f, int input_width)
    {
        fpga_->picture()->scale(f.px.data(), f.w, f.h, static_cast<size_t>(f.w) * 2, input_width);
    }
    ycc reg_colour(int reg) const { return {fpga_->reg(reg), fpga_->reg(reg + 1), fpga_->reg(reg + 2)}; }
};

// Luma rising by one per column: 0 to 255.
frame ramp(int h, ycc chroma_of = {0, 128, 128})
{
    frame f(256, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 256; ++x)
            f.set(x, y, {x, chroma_of[1], chroma_of[2]});
    return f;
}

TEST_F(sim_fpga_picture_test, NothingSwitchedOnLeavesThePictureAlone)
{
    EXPECT_TRUE(fpga_->picture()->passes_unchanged());
    // Levels, colours and sizes set, every tool still off.
    ASSERT_EQ(fpga_zebra1_lower(50), 0);
    ASSERT_EQ(fpga_safe_setting(3), 0);
    ASSERT_EQ(fpga_waveform_size(2), 0);
    EXPECT_TRUE(fpga_->picture()->passes_unchanged());
    frame f = ramp(8);
    const frame before = f;
    draw(f);
    scale(f, 1920);
    EXPECT_EQ(f.px, before.px);
}

TEST_F(sim_fpga_picture_test, ZebraStripesLieOnlyOverTheirLevelsAndTheTwoDiffer)
{
    // Zebra 1 from 50 % to 70 % (luma 126 to 169), zebra 2 from 20 % to
    // 30 % (luma 60 to 82), both on at once over a ramp.
    ASSERT_EQ(fpga_zebra1_lower(50), 0);
    ASSERT_EQ(fpga_zebra1_upper(70), 0);
    ASSERT_EQ(fpga_zebra2_lower(20), 0);
    ASSERT_EQ(fpga_zebra2_upper(30), 0);
    ASSERT_EQ(fpga_zebra1(1), 0);
    ASSERT_EQ(fpga_zebra2(1), 0);
    const frame source = ramp(32, {0, 100, 150});
    auto striped = [&](uint64_t frame_number) {
        frame f = source;
        draw(f, frame_number);
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                if (f.luma(x, y) == source.luma(x, y))
                    continue;
                out.insert({x, y});
                // Black stripes over the bright band, white over the dark.
                EXPECT_EQ(f.luma(x, y), x >= 128 ? 16 : 235) << x << "," << y;
            }
        return out;
    };
    const std::set<std::pair<int, int>> first = striped(0);
    int in_zebra1 = 0, in_zebra2 = 0;
    for (auto [x, y] : first) {
        ASSERT_TRUE((x >= 126 && x <= 169) || (x >= 60 && x <= 82)) << "a stripe outside the levels at " << x;
        (x >= 126 ? in_zebra1 : in_zebra2)++;
    }
    // Zebra 1 covers about half of its band, zebra 2 about a quarter.
    EXPECT_GT(in_zebra1, 44 * 32 * 4 / 10);
    EXPECT_LT(in_zebra1, 44 * 32 * 6 / 10);
    EXPECT_GT(in_zebra2, 23 * 32 * 2 / 10);
    EXPECT_LT(in_zebra2, 23 * 32 * 3 / 10);
    // Zebra 1's stripes rise to the right, zebra 2's fall to the right.
    for (int y = 1; y + 1 < 32; ++y) {
        for (int x = 126; x < 169; ++x)
            EXPECT_EQ(first.count({x, y}), first.count({x + 1, y - 1})) << x << "," << y;
        for (int x = 60; x < 82; ++x)
            EXPECT_EQ(first.count({x, y}), first.count({x + 1, y + 1})) << x << "," << y;
    }
    // They crawl: two frames on, other pixels of the same bands.
    const std::set<std::pair<int, int>> later = striped(2);
    EXPECT_NE(later, first);
    for (auto [x, y] : later)
        EXPECT_TRUE((x >= 126 && x <= 169) || (x >= 60 && x <= 82)) << x;

    // A lower level above the upper one marks nothing.
    ASSERT_EQ(fpga_zebra2(0), 0);
    ASSERT_EQ(fpga_zebra1_lower(80), 0);
    frame f = source;
    draw(f);
    EXPECT_EQ(f.px, source.px);
}

TEST_F(sim_fpga_picture_test, FalseColourPaintsTheLegendsBandsAtTheirLevels)
{
    struct level {
        int luma;
        ycc colour; // kYccGrey's luma stands for "the pixel's own luma, no colour"
    };
    const ycc grey{-1, 128, 128};
    const ycc purple{51, 199, 176}, blue{110, 197, 67}, green{134, 63, 51}, pink{153, 143, 181},
        dark_grey{98, 128, 128}, light_grey{181, 128, 128}, orange{141, 59, 189};
    struct scheme {
        const char *name;
        std::function<void()> on;
        std::vector<level> levels;
    } schemes[] = {
        // Standard: 0-2 purple, 2-4 blue, 38-42 green, 52-56 pink, 97-99
        // yellow, 99-100 red, grey between (luma 16 + 2.19 per cent).
        {"standard",
         [] { ASSERT_EQ(fpga_enable_false_color_arri(1), 0); },
         {{0, purple},
          {20, purple},
          {21, blue},
          {24, blue},
          {25, grey},
          {99, grey},
          {100, green},
          {107, green},
          {108, grey},
          {129, grey},
          {130, pink},
          {138, pink},
          {139, grey},
          {228, grey},
          {229, kYellow},
          {232, kYellow},
          {233, kRed},
          {255, kRed}}},
        // The maker's: every level in a colour, 0-5 purple, 5-20 blue,
        // 20-45 dark grey, 45-55 green, 55-65 pink, 65-85 light grey, 85-95
        // orange, 95-100 red.
        {"maker's",
         [] {
             ASSERT_EQ(fpga_enable_false_color_arri(0), 0);
             ASSERT_EQ(fpga_enable_false_color_brenmar(1), 0);
         },
         {{26, purple},
          {27, blue},
          {59, blue},
          {60, dark_grey},
          {114, dark_grey},
          {115, green},
          {136, green},
          {137, pink},
          {158, pink},
          {159, light_grey},
          {202, light_grey},
          {203, orange},
          {224, orange},
          {225, kRed},
          {255, kRed}}},
    };
    for (const scheme &s : schemes) {
        SCOPED_TRACE(s.name);
        s.on();
        // Pairs of one luma each, in a coloured picture.
        frame f(512, 2, {0, 90, 160});
        for (int x = 0; x < 512; ++x)
            for (int y = 0; y < 2; ++y)
                f.set(x, y, {x / 2, 90, 160});
        draw(f);
        for (const level &l : s.levels) {
            const ycc want = l.colour[0] < 0 ? ycc{l.luma, 128, 128} : l.colour;
            EXPECT_EQ(f.colour(2 * l.luma, 1), want) << "luma " << l.luma;
        }
    }
}

TEST_F(sim_fpga_picture_test, FocusAssistMarksOnlyEdgesAboveTheThreshold)
{
    ASSERT_EQ(fpga_focus_assist_color(255, 0, 0), 0);
    ASSERT_EQ(fpga_focus_assist(1), 0);
    // Columns 0-19 at 100, 20-39 at 140 (a step of 40), 40-63 at 240 (a
    // step of 100), in a coloured picture.
    frame steps(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            steps.set(x, y, {x < 20 ? 100 : x < 40 ? 140 : 240, 100, 150});
    struct {
        int sensitivity;
        std::set<int> marked; // columns
    } cases[] = {
        {10, {39, 40}},         // threshold 55: only the strong edge
        {15, {19, 20, 39, 40}}, // threshold 30: both
        {1, {}},                // threshold 100: neither
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sensitivity);
        ASSERT_EQ(fpga_focus_assist_custom_threshold(105 - 5 * c.sensitivity), 0);
        frame f = steps;
        draw(f);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x) {
                if (c.marked.count(x))
                    EXPECT_EQ(f.luma(x, y), fpga_->reg(0x5b)) << x << "," << y;
                else
                    EXPECT_EQ(f.luma(x, y), steps.luma(x, y)) << x << "," << y;
            }
        // A pair without a marked pixel keeps its colour.
        EXPECT_EQ(f.colour(10, 8), steps.colour(10, 8));
        EXPECT_EQ(f.colour(50, 8), steps.colour(50, 8));
    }
    // A marked pair shows the register's colour.
    ASSERT_EQ(fpga_focus_assist_custom_threshold(5), 0);
    frame edge(64, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            edge.set(x, y, {x < 33 ? 40 : 200, 100, 150});
    frame wide = edge;
    draw(wide);
    EXPECT_EQ(wide.colour(32, 3), reg_colour(0x5b)); // 32 and 33 lie on the edge
    EXPECT_EQ(wide.colour(30, 3), (ycc{40, 100, 150}));

    // A second threshold splits the marked edges: the step of 40 stays in
    // the first colour, the step of 100 passes 70 and takes the second.
    ASSERT_EQ(fpga_focus_assist_custom_threshold(30), 0);
    ASSERT_EQ(fpga_focus_assist_custom_threshold2(70), 0);
    ASSERT_EQ(fpga_focus_assist_color2(0, 0, 255), 0);
    ASSERT_NE(fpga_->reg(0x1b), fpga_->reg(0x5b));
    frame split = steps;
    draw(split);
    for (int y = 0; y < 16; ++y) {
        for (int x : {19, 20})
            EXPECT_EQ(split.luma(x, y), fpga_->reg(0x5b)) << x << "," << y;
        for (int x : {39, 40})
            EXPECT_EQ(split.luma(x, y), fpga_->reg(0x1b)) << x << "," << y;
        EXPECT_EQ(split.luma(30, y), 140);
    }
    frame wide2 = edge;
    draw(wide2);
    EXPECT_EQ(wide2.colour(32, 3), reg_colour(0x1b));
    ASSERT_EQ(fpga_focus_assist_custom_threshold2(0), 0);

    // A flat picture has no edge to mark; over a mono background only its
    // colour goes.
    ASSERT_EQ(fpga_focus_assist_bg_mono(1), 0);
    frame flat(64, 16, {120, 100, 150});
    draw(flat);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(flat.colour(x, y), (ycc{120, 128, 128})) << x << "," << y;
}

TEST_F(sim_fpga_picture_test, PeakingSharpensEdgesByItsIntensity)
{
    frame steps(64, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 64; ++x)
            steps.set(x, y, {x < 32 ? 100 : 150, 128, 128});
    int overshoot[2] = {};
    for (int factor : {0, 15}) {
        ASSERT_EQ(fpga_peaking_scale_factor(factor), 0);
        ASSERT_EQ(fpga_enable_peaking(1), 0);
        frame f = steps;
        draw(f);
        // Flat parts stay; the edge's two sides move apart.
        EXPECT_EQ(f.luma(10, 4), 100);
        EXPECT_EQ(f.luma(50, 4), 150);
        EXPECT_LT(f.luma(31, 4), 100);
        EXPECT_GT(f.luma(32, 4), 150);
        overshoot[factor ? 1 : 0] = f.luma(32, 4) - 150;
    }
    EXPECT_GT(overshoot[1], overshoot[0]);
    ASSERT_EQ(fpga_enable_peaking(0), 0);
    frame f = steps;
    draw(f);
    EXPECT_EQ(f.px, steps.px);
}

TEST_F(sim_fpga_picture_test, PictureModes)
{
    const ycc white{235, 128, 128}, pure_blue{32, 240, 118};
    frame f(8, 1);
    f.set(0, 0, kRed);
    f.set(2, 0, pure_blue);
    f.set(4, 0, white);
    f.set(6, 0, kGuideGreen);
    const frame source = f;
    ASSERT_EQ(fpga_enable_monochome(1), 0);
    draw(f);
    for (int x = 0; x < 8; x += 2)
        EXPECT_EQ(f.colour(x, 0), (ycc{source.luma(x, 0), 128, 128})) << x;
    // Blue only shows the blue channel in grey: none in red, all of it in
    // blue and white.
    ASSERT_EQ(fpga_enable_monochome(0), 0);
    ASSERT_EQ(fpga_enable_blue_only(1), 0);
    f = source;
    draw(f);
    EXPECT_LE(f.luma(0, 0), 16);
    EXPECT_NEAR(f.luma(2, 0), 235, 1);
    EXPECT_NEAR(f.luma(4, 0), 235, 1);
    EXPECT_EQ(f.colour(2, 0)[1], 128);
}

// The guides on a 1280 x 720 picture of luma 180: their lines where the
// sizes put them, in their colours and opacities.
TEST_F(sim_fpga_picture_test, GuidesLieWhereTheirSizesSay)
{
    const ycc base{180, 128, 128};
    struct point {
        int x, y;
    };
    struct guide_case {
        const char *what;
        std::function<void()> on;
        ycc colour;
        int opacity; // per cent
        std::vector<point> drawn, clear;
    } cases[] = {
        {"safe area 90 %, red",
         [] {
             fpga_safe_setting(3), fpga_safe_color(0), fpga_safe_opacity(0);
             fpga_enable_safe(1);
         },
         kRed,
         100,
         {{64, 36}, {100, 37}, {1215, 683}, {100, 682}, {64, 300}, {65, 300}, {1214, 300}, {1215, 300}},
         {{63, 36}, {100, 35}, {100, 38}, {66, 300}, {1213, 300}, {1216, 300}, {100, 684}, {640, 360}}},
        {"safe area 80 %, blue at 50 %",
         [] {
             fpga_safe_setting(6), fpga_safe_color(4), fpga_safe_opacity(2);
             fpga_enable_safe(1);
         },
         kGuideBlue,
         50,
         {{128, 72}, {1151, 647}, {128, 300}},
         {{127, 72}, {130, 300}, {128, 71}}},
        {"aspect 2.35:1, black matte",
         [] {
             fpga_aspect_ratio(1), fpga_aspect_style(0), fpga_aspect_color(7), fpga_aspect_opacity(0);
             fpga_enable_aspect(1);
         },
         kYccBlack,
         100,
         {{0, 0}, {640, 86}, {640, 632}, {1279, 719}},
         {{640, 87}, {640, 631}, {0, 360}}},
        {"aspect 4:3, green lines at 75 %",
         [] {
             fpga_aspect_ratio(3), fpga_aspect_style(1), fpga_aspect_color(3), fpga_aspect_opacity(1);
             fpga_enable_aspect(1);
         },
         kGuideGreen,
         75,
         {{160, 0}, {161, 719}, {1118, 360}, {1119, 5}},
         {{159, 0}, {162, 0}, {1117, 0}, {1120, 0}, {640, 0}, {0, 360}}},
        {"aspect 1.85:1, lines",
         [] {
             fpga_aspect_ratio(2), fpga_aspect_style(1), fpga_aspect_color(2), fpga_aspect_opacity(0);
             fpga_enable_aspect(1);
         },
         kYellow,
         100,
         {{0, 14}, {1279, 15}, {640, 704}, {640, 705}},
         {{0, 13}, {0, 16}, {0, 703}, {0, 706}, {0, 360}}},
        {"crosshair, large",
         [] {
             fpga_crosshair_size(0), fpga_crosshair_color(2), fpga_crosshair_opacity(0);
             fpga_enable_crosshair(1);
         },
         kYellow,
         100,
         {{640, 359}, {641, 360}, {550, 359}, {731, 360}, {640, 269}, {641, 450}},
         {{549, 359}, {732, 359}, {640, 268}, {640, 451}, {639, 300}, {642, 300}}},
        {"crosshair, small",
         [] {
             fpga_crosshair_size(1), fpga_crosshair_color(2), fpga_crosshair_opacity(0);
             fpga_enable_crosshair(1);
         },
         kYellow,
         100,
         {{610, 359}, {671, 360}, {640, 329}, {641, 390}},
         {{609, 359}, {672, 359}, {640, 328}, {640, 391}}},
        {"crosshatch, coarse: thirds",
         [] {
             fpga_crosshatch_style(0), fpga_crosshatch_color(5), fpga_crosshatch_opacity(0);
             fpga_enable_crosshatch(1);
         },
         kMagenta,
         100,
         {{0, 239}, {1279, 240}, {0, 479}, {0, 480}, {426, 0}, {427, 719}, {852, 100}, {853, 100}},
         {{0, 238}, {0, 241}, {425, 0}, {428, 0}, {851, 0}, {854, 0}, {640, 360}}},
        {"crosshatch, fine: sixths",
         [] {
             fpga_crosshatch_style(1), fpga_crosshatch_color(5), fpga_crosshatch_opacity(0);
             fpga_enable_crosshatch(1);
         },
         kMagenta,
         100,
         {{212, 0}, {213, 0}, {640, 0}, {1066, 0}, {0, 119}, {0, 360}, {0, 600}},
         {{211, 0}, {214, 0}, {0, 118}, {0, 601}}},
        {"custom rectangle, blue lines at 25 %",
         [] {
             // Margins of 51 and 26 steps: 100 pixels at the sides, 50 at
             // the top and bottom.
             fpga_custom_guide_upperleft_col(100), fpga_custom_guide_lowerright_col(1179);
             fpga_custom_guide_upperleft_row(50), fpga_custom_guide_lowerright_row(669);
             fpga_custom_guide_style(1), fpga_custom_guide_color(4), fpga_custom_guide_opacity(3);
             fpga_enable_custom_guide(1);
         },
         kGuideBlue,
         25,
         {{100, 50}, {1179, 51}, {100, 668}, {640, 669}, {100, 300}, {101, 300}, {1178, 300}, {1179, 300}},
         {{99, 50}, {1180, 50}, {640, 49}, {640, 670}, {102, 300}, {1177, 300}}},
        {"custom rectangle, grey matte",
         [] {
             fpga_custom_guide_upperleft_col(100), fpga_custom_guide_lowerright_col(1179);
             fpga_custom_guide_upperleft_row(50), fpga_custom_guide_lowerright_row(669);
             fpga_custom_guide_style(0), fpga_custom_guide_color(6), fpga_custom_guide_opacity(0);
             fpga_enable_custom_guide(1);
         },
         kYccGrey,
         100,
         {{99, 300}, {1180, 300}, {640, 49}, {640, 670}, {0, 0}},
         {{100, 300}, {1179, 300}, {640, 50}, {640, 669}}},
    };
    for (const guide_case &c : cases) {
        SCOPED_TRACE(c.what);
        fpga_->reset();
        c.on();
        frame f(1280, 720, base);
        draw(f);
        const ycc want = mixed(base, c.colour, c.opacity);
        for (const point &p : c.drawn)
            EXPECT_TRUE(near(f.colour(p.x, p.y), want))
                << p.x << "," << p.y << ": " << text(f.colour(p.x, p.y)) << " for " << text(want);
        for (const point &p : c.clear)
            EXPECT_EQ(f.colour(p.x, p.y), base) << p.x << "," << p.y;
    }
}

// The rows of a box at `x` whose luma is `luma` right across `x`.
std::vector<int> rows_at(const frame &f, int x, int y0, int y1, int luma)
{
    std::vector<int> out;
    for (int y = y0; y < y1; ++y)
        if (f.luma(x, y) == luma)
            out.push_back(y);
    return out;
}

TEST_F(sim_fpga_picture_test, WaveformOfFlatGreyIsOneLineAtTheGreysLevel)
{
    // Full width (the default size): the lower third of the picture.
    ASSERT_EQ(fpga_waveform(1), 0);
    frame f(1280, 720, {180, 128, 128});
    draw(f);
    EXPECT_EQ(f.luma(640, 479), 180) << "above the scope";
    // The trace at full brightness, one row right across; the graticule's
    // 0 %, 50 % and 100 % lines.
    const std::vector<int> trace = rows_at(f, 640, 480, 720, 235);
    ASSERT_EQ(trace.size(), 1u);
    for (int x = 0; x < 1280; ++x)
        ASSERT_EQ(f.luma(x, trace[0]), 235) << x;
    const std::vector<int> marks = rows_at(f, 640, 480, 720, 60);
    ASSERT_EQ(marks.size(), 3u);
    const int top = marks.front(), bottom = marks.back();
    // 180 is 75 % of the way from black (16) to white (235).
    EXPECT_NEAR(bottom - trace[0], (bottom - top) * (180 - 16) / 219.0, 1.0);
    EXPECT_EQ(f.luma(640, bottom + 1), 16) << "an opaque black box";

    // Blue chrominance at half opacity, small in the upper right: the trace
    // follows Cb, which is high where the luma is low.
    ASSERT_EQ(fpga_waveform_mode(1), 0);
    ASSERT_EQ(fpga_waveform_opacity(2), 0);
    ASSERT_EQ(fpga_waveform_size(2), 0);
    ASSERT_EQ(fpga_waveform_location(3), 0);
    frame g(1280, 720, {60, 200, 128});
    draw(g);
    EXPECT_EQ(g.colour(853, 100), (ycc{60, 200, 128})) << "left of the scope";
    EXPECT_EQ(g.colour(900, 240), (ycc{60, 200, 128})) << "below the scope";
    const std::vector<int> small_trace = rows_at(g, 1000, 0, 240, 235);
    ASSERT_EQ(small_trace.size(), 1u);
    EXPECT_LT(small_trace[0], 120) << "Cb 200 lies in the upper half";
    EXPECT_NEAR(g.luma(1000, 230), 60 - (60 - 16) / 2, 1) << "the box at half opacity";

    // Off, or its family switched off: no scope.
    ASSERT_EQ(fpga_waveform(0), 0);
    frame h(1280, 720, {180, 128, 128});
    const frame before = h;
    draw(h);
    EXPECT_EQ(h.px, before.px);
}

TEST_F(sim_fpga_picture_test, RgbParadeShowsItsChannelsInTheOrderAsked)
{
    // A red picture: red at white, green and blue at black.
    ASSERT_EQ(fpga_rgb_parade(1), 0);
    for (bool gbr : {false, true}) {
        SCOPED_TRACE(gbr ? "G, B, R" : "R, G, B");
        ASSERT_EQ(fpga_gbr_parade(gbr), 0);
        frame f(1280, 720, kRed);
        draw(f);
        std::vector<bool> high;
        for (int part = 0; part < 3; ++part) {
            const int x = part * 426 + 213;
            int trace = -1;
            for (int y = 480; y < 720; ++y)
                if (f.luma(x, y) > 60 || f.colour(x, y)[2] > 140 || f.colour(x, y)[1] > 140)
                    trace = trace < 0 ? y : trace;
            ASSERT_GE(trace, 480) << part;
            high.push_back(trace < 600);
        }
        EXPECT_EQ(high, gbr ? (std::vector<bool>{false, false, true}) : (std::vector<bool>{true, false, false}));
    }
    // Full width tall: half the picture's height.
    ASSERT_EQ(fpga_rgb_parade_size(1), 0);
    frame f(1280, 720, kRed);
    draw(f);
    EXPECT_EQ(f.colour(640, 359), kRed);
    EXPECT_NE(f.colour(640, 361), kRed);
}

TEST_F(sim_fpga_picture_test, VectorscopeAndHistogramWhereTheirBitsAreSet)
{
    ASSERT_EQ(fpga_vectorscope(1), 0);
    ASSERT_EQ(fpga_histogram(1), 0);
    // Red lies up and to the left of the vectorscope's centre.
    frame f(1280, 720, kRed);
    draw(f);
    // One colour: one dot of 3 x 3 pixels.
    int found = 0, fx = 0, fy = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 1040; x < 1280; ++x)
            if (f.luma(x, y) == 235)
                ++found, fx += x, fy += y;
    ASSERT_EQ(found, 9);
    EXPECT_LT(fx / 9, 1160);
    EXPECT_LT(fy / 9, 120);
    // The histogram of a flat picture: one bar at its luma's place.
    frame g(1280, 720, {180, 128, 128});
    draw(g);
    std::vector<int> bars;
    for (int x = 0; x < 426; ++x)
        if (g.luma(x, 170) == 200)
            bars.push_back(x);
    // A level is 1.7 columns wide.
    ASSERT_GE(bars.size(), 1u);
    ASSERT_LE(bars.size(), 2u);
    for (int x : bars)
        EXPECT_NEAR(x, 426 * 180 / 256, 2);
}

TEST_F(sim_fpga_picture_test, AudioMetersLightTheirSegments)
{
    ASSERT_EQ(fpga_audio_meter(1), 0);
    std::vector<uint8_t> meters(64, 0);
    meters[0] = 9;          // first channel, quietest segment
    meters[15 * 4 + 2] = 1; // second channel, loudest
    meters[7 * 4 + 3] = 1;  // a fourth byte does not count
    fpga_->set_audio_meters(meters);
    frame f(1280, 720, {180, 128, 128});
    draw(f);
    // The meters at the right edge, from 248 down: two columns of eight
    // segments, the quietest at the bottom.
    const int bottom = 248 + 4 + 7 * 12 + 5, top = 248 + 4 + 5;
    EXPECT_EQ(f.colour(1242, bottom), (ycc{134, 63, 51})) << "lit, green";
    EXPECT_EQ(f.colour(1258, top), kRed) << "lit, red";
    EXPECT_EQ(f.colour(1242, top), (ycc{57, 128, 128})) << "unlit";
    EXPECT_EQ(f.colour(1258, bottom), (ycc{57, 128, 128})) << "unlit";
    EXPECT_EQ(f.colour(1200, 300), (ycc{180, 128, 128}));
}

// Luma counting rows (2 per row from 16) or columns (one per column).
frame rows_frame(int w, int h)
{
    frame f(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.set(x, y, {16 + 2 * y, 128, 128});
    return f;
}
frame columns_frame(int w, int h)
{
    frame f(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.set(x, y, {x, 128, 128});
    return f;
}

TEST_F(sim_fpga_picture_test, DesqueezeKeepsTheWidthAndShrinksTheHeightByItsFactor)
{
    struct {
        int option;
        int top, shown; // of 72 rows
    } cases[] = {{1, 8, 55}, {2, 12, 48}, {3, 18, 36}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_EQ(fpga_anamorphic(c.option), 0);
        frame f = rows_frame(128, 72);
        scale(f, 128);
        for (int y = 0; y < 72; ++y) {
            if (y < c.top || y >= c.top + c.shown) {
                EXPECT_EQ(f.colour(5, y), kYccBlack) << y;
                continue;
            }
            // Row y shows the input's row (y - top) x 72 / shown.
            EXPECT_EQ(f.luma(5, y), 16 + 2 * ((y - c.top) * 72 / c.shown)) << y;
            EXPECT_EQ(f.luma(120, y), f.luma(5, y));
        }
        frame cols = columns_frame(128, 72);
        scale(cols, 128);
        for (int x = 0; x < 128; ++x)
            EXPECT_EQ(cols.luma(x, 36), x) << "the width stays";
    }
    // A de-squeeze written without the scaler update does not reach the
    // scaler.
    ASSERT_EQ(fpga_anamorphic(0), 0);
    ASSERT_EQ(fpga_write_register(0x05, 0x30), 0);
    frame f = rows_frame(128, 72);
    const frame before = f;
    scale(f, 128);
    EXPECT_EQ(f.px, before.px);
}

TEST_F(sim_fpga_picture_test, PixelZoomShowsInputPixelsAtItsLevel)
{
    struct {
        const char *what;
        int level, region, input_width;
        int x0;  // the input column at the panel's left edge
        int num; // panel pixels per input pixel: num / 2 ... in halves
    } cases[] = {
        {"2x, centre", 2, 0, 128, 32, 4},
        {"2x, upper left", 2, 1, 128, 0, 4},
        {"2x, lower right", 2, 4, 128, 64, 4},
        {"1:1 of a 1.5 times wider input, centre", 1, 0, 192, 21, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(fpga_pixel_zoom_region(c.region), 0);
        ASSERT_EQ(fpga_pixel_zoom(c.level), 0);
        frame f = columns_frame(128, 72);
        scale(f, c.input_width);
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(f.luma(x, 40), c.x0 + x * 2 / c.num) << x;
        frame r = rows_frame(128, 72);
        scale(r, c.input_width);
        const int y0 = c.region == 1 ? 0 : c.region == 4 ? 36 : c.num == 4 ? 18 : 12;
        for (int y = 0; y < 72; ++y)
            ASSERT_EQ(r.luma(7, y), 16 + 2 * (y0 + y * 2 / c.num)) << y;
    }
    // On a frame the flip turned, the region is still the picture's own
    // corner: turned back, the frame shows what an upright one does.
    ASSERT_EQ(fpga_pixel_zoom_region(1), 0);
    ASSERT_EQ(fpga_pixel_zoom(2), 0);
    frame upright = columns_frame(128, 72);
    scale(upright, 128);
    for (int flip = 1; flip <= 3; ++flip) {
        frame turned = columns_frame(128, 72);
        sim_fpga_flip(turned.px.data(), 128, 72, 256, flip);
        fpga_->picture()->scale(turned.px.data(), 128, 72, 256, 128, flip);
        sim_fpga_flip(turned.px.data(), 128, 72, 256, flip);
        EXPECT_EQ(turned.px, upright.px) << "flip " << flip;
    }

    // 1:1 of an input no wider than the picture changes nothing.
    ASSERT_EQ(fpga_pixel_zoom(1), 0);
    frame f = columns_frame(128, 72);
    const frame before = f;
    scale(f, 128);
    EXPECT_EQ(f.px, before.px);
}

TEST_F(sim_fpga_picture_test, DslrScalingEnlargesBy32Over27AboutTheCentre)
{
    ASSERT_EQ(fpga_dslrscale_enable(1), 0);
    frame f = columns_frame(128, 72);
    scale(f, 128);
    // A panel pixel d from the centre shows the input 27/32 d from it.
    EXPECT_EQ(f.luma(64, 10), 64);
    EXPECT_EQ(f.luma(0, 10), 64 - 54);
    EXPECT_EQ(f.luma(127, 10), 64 + 53);
    frame r = rows_frame(128, 72);
    scale(r, 128);
    EXPECT_EQ(r.luma(5, 36), 16 + 2 * 36);
    EXPECT_EQ(r.luma(5, 0), 16 + 2 * (36 - 30));
}

// The tools reach the camera's picture through the FPGA's video path: a
// zebra from 70 % to 80 % (luma 169 to 191) over the test bars stripes the
// 75 % white bar and the green bar under the bright band.
TEST_F(sim_fpga_picture_test, TheCameraPictureCarriesTheTools)
{
    auto camera = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
    ASSERT_NE(camera, nullptr);
    const std::vector<uint8_t> plain = camera->picture(0);
    ASSERT_EQ(fpga_zebra1_lower(70), 0);
    ASSERT_EQ(fpga_zebra1_upper(80), 0);
    ASSERT_EQ(fpga_zebra1(1), 0);
    const std::vector<uint8_t> zebra = camera->picture(0);
    ASSERT_EQ(zebra.size(), plain.size());
    int changed = 0;
    for (size_t i = 1; i < plain.size(); i += 2)
        if (zebra[i] != plain[i]) {
            ++changed;
            ASSERT_TRUE(plain[i] >= 169 && plain[i] <= 191) << int(plain[i]);
            ASSERT_EQ(zebra[i], 16);
        }
    EXPECT_GT(changed, 0);
}

} // namespace
