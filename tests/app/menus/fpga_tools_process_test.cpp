// Tools a camera operator switches on through the smart keys and the main
// menu of kt9_app reach the panel: the simulated FPGA draws the waveform,
// the zebra and the guides into the picture, upright on the panel that
// hangs upside down.
#include <gtest/gtest.h>

#include <string>

#include "driven_app.h"

namespace
{

constexpr int kW = 1280, kH = 720;
// The 720-line picture lies at lines 40 to 759 of the 800-line panel.
constexpr int kTop = 40;

// A still camera picture: a luma ramp from black (left) to white (right)
// in the upper half, mid grey (luma 126) in the lower half.
std::string still_picture()
{
    std::string frame(static_cast<size_t>(kW) * kH * 2, '\0');
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t at = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 2;
            frame[at] = static_cast<char>(128);
            frame[at + 1] = static_cast<char>(y < kH / 2 ? 16 + x * 219 / (kW - 1) : 126);
        }
    return frame;
}

int grey_of(uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xff); }
bool neutral(uint32_t rgb, int level, int tolerance = 12)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((rgb >> shift) & 0xff) - level) > tolerance)
            return false;
    return true;
}

TEST(fpga_tools_process_test, ToolsSwitchedOnThroughTheMenusShowOnThePanel)
{
    driven_app app;
    app.session().write_unit_file("/tmp/still.uyvy", still_picture());
    app.start();
    ASSERT_NE(app.session().ask("camera source /tmp/still.uyvy", "source /tmp/still.uyvy"), "");

    // Smart keys 5 and 8 of a fresh unit: the waveform (full width) and
    // zebra 1 (95 % to 100 %).
    app.input("button-5-press");
    app.input("button-5-release");
    app.feature("function waveform value 1 state on");
    app.input("button-8-press");
    app.input("button-8-release");
    app.feature("function zebra1 value 1 state on");
    // The main menu: Guides, then Aspect (2.35:1, grey matte at 50 %) and
    // Safe (90 %, grey lines), each switched on in its page.
    app.press();
    app.controller("main_menu");
    app.input("scroll-right", 4);
    app.input("release"); // the Guides rows, Aspect first
    app.input("release");
    app.controller("edit_menu");
    app.input("release");
    app.feature("function aspect value 1 state on");
    app.input("scroll-left"); // back to the rows
    app.input("release");
    app.controller("main_menu", 2);
    app.input("scroll-right", 2); // Safe
    app.input("release");
    app.controller("edit_menu", 2);
    app.input("release");
    app.feature("function safe value 1 state on");

    panel_shot shot;
    // The picture on the left and right of the menu, whose page covers the
    // middle (x 515 to 765).
    auto picture_shows_all = [&](const panel_shot &s) {
        // The waveform's box over the lower third: black, with the lower
        // half's grey as one line right across it.
        int line = -1;
        for (int y = kTop + 480; y < kTop + kH && line < 0; ++y)
            if (grey_of(s.at(100, y)) > 150 && grey_of(s.at(1100, y)) > 150 && grey_of(s.at(300, y)) > 150)
                line = y;
        if (line < 0 || !neutral(s.at(100, kTop + kH - 4), 0, 20))
            return false;
        // Zebra stripes over the ramp's top 5 % (x from 1215), black and
        // white by turns along a row; none further left.
        int black = 0, white = 0, other = 0;
        for (int x = 1220; x < 1280; ++x) {
            const uint32_t p = s.at(x, kTop + 200);
            black += neutral(p, 0, 20);
            white += neutral(p, 255, 20);
            other += !neutral(p, 0, 20) && !neutral(p, 255, 20);
        }
        if (black < 10 || white < 10 || other > 4)
            return false;
        return true;
    };
    ASSERT_TRUE(app.session().screenshot_until(picture_shows_all, &shot, app.wait_ms()))
        << "no waveform or zebra on the panel\n"
        << app.session().ask("fpga regs");
    app.keep_picture("fpga-tools-panel.png", KT9_GALLERY_DIR);

    // The ramp left alone away from the tools: its grey rises to the right.
    EXPECT_LT(grey_of(shot.at(400, kTop + 200)), grey_of(shot.at(1000, kTop + 200)));
    for (int x = 1100; x < 1200; x += 7)
        EXPECT_FALSE(neutral(shot.at(x, kTop + 200), 0, 20)) << "no stripe below 95 % at " << x;
    // The waveform: the ramp's trace rises from left to right, above the
    // grey's line on the right and below it on the left.
    auto bright_rows = [&](int x) {
        std::vector<int> rows;
        for (int y = kTop + 480; y < kTop + kH; ++y)
            if (grey_of(shot.at(x, y)) > 150)
                rows.push_back(y);
        return rows;
    };
    const std::vector<int> left = bright_rows(150), right = bright_rows(1150);
    ASSERT_GE(left.size(), 2u);
    ASSERT_GE(right.size(), 2u);
    EXPECT_GT(left.back(), right.back()) << "the ramp's dark end lies lower in the scope";
    EXPECT_LT(right.front(), left.front()) << "the ramp's bright end lies higher";
    // The safe area's left line (x 64 and 65 of the picture) in grey, over
    // the ramp between the aspect's mattes.
    for (int y : {kTop + 150, kTop + 300}) {
        EXPECT_TRUE(neutral(shot.at(64, y), 128)) << std::hex << shot.at(64, y);
        EXPECT_TRUE(neutral(shot.at(65, y), 128)) << std::hex << shot.at(65, y);
        EXPECT_LT(grey_of(shot.at(67, y)), 60) << "the dark ramp beside the line";
    }
    // The aspect's 2.35:1 matte, grey at 50 %, over the top 87 lines: the
    // ramp's bright end darkened toward grey, its dark end lightened.
    EXPECT_LT(grey_of(shot.at(1000, kTop + 40)), grey_of(shot.at(1000, kTop + 200)) - 20);
    EXPECT_GT(grey_of(shot.at(150, kTop + 40)), grey_of(shot.at(150, kTop + 200)) + 20);
    EXPECT_EQ(app.stop(), 0);
}

} // namespace
