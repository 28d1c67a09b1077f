// What the panel shows of each scope over the camera's colour bars, with
// the frames handed over by the video transfer thread: screenshots over
// the control channel, read back from PNG (kept in KT9_TEST_PNG_DIR when
// it is set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scopes/overlays.h"
#include "brenmar/base/platform.h"
#include "sim/models/sim_panel.h"
#include "video_fixture.h"

namespace
{

// The camera's 75 % bars (white, yellow, cyan, green, magenta, red, blue,
// black) as (Y, Cb, Cr), BT.709 studio range.
struct bar {
    int y, cb, cr;
};
constexpr bar kBars[8] = {{180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
                          {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128}};

bool bright(uint32_t rgb) { return (rgb & 0xff) >= 200 || ((rgb >> 8) & 0xff) >= 200 || (rgb >> 16) >= 200; }

class overlays_panel_test : public video_panel_fixture
{
protected:
    void SetUp() override
    {
        video_panel_fixture::SetUp();
        if (HasFatalFailure())
            return;
        plat_chdir("/kt9/app");
        ASSERT_EQ(overlays_init(), 0);
        ASSERT_EQ(video_init("FPGA", 1), 0);
        video_enable(1);
        overlays_set_markings(1);
    }
    void TearDown() override
    {
        overlays_uninit();
        with_clock_running([] { video_enable(0); });
        video_panel_fixture::TearDown();
    }

    int computed() const { return display_->request_count(3, FBIOPAN_DISPLAY); }

    // The camera delivers a frame; the transfer thread shows it and hands
    // it over; the scope is computed from it and shown.
    void next_frame()
    {
        const int before = computed();
        ASSERT_NO_FATAL_FAILURE(pass_with_frame());
        ASSERT_TRUE(eventually([&] { return computed() > before; }));
    }
    uint32_t at(int x, int y) const { return panel_[static_cast<size_t>(y) * kPanelW + x]; }
    int bright_in_row(int y, int x0, int x1) const
    {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += bright(at(x, y));
        return n;
    }
    // Screen row of level `v` of a trace 256 rows high in a full-screen
    // plane: 288 rows doubled, centred on the panel (from row 112).
    static int row_of_level(int v) { return 112 + 2 * (255 - v); }

    std::vector<uint32_t> panel_;
};

TEST_F(overlays_panel_test, WaveformOfBarsShowsTheirSteps)
{
    ASSERT_EQ(overlays_set_size(OVERLAY_WAVEFORM, 2), 0);
    ASSERT_EQ(overlays_set_intensity(OVERLAY_WAVEFORM, 100), 0);
    overlays_set_waveform_resolution(3);
    ASSERT_EQ(overlays_show(OVERLAY_WAVEFORM), 0);
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // Each bar is an eighth of the picture: a bright step of 160 columns at
    // its level.
    for (const bar &b : kBars) {
        const int n = bright_in_row(row_of_level(b.y), 0, kPanelW);
        EXPECT_GE(n, 150) << b.y;
        EXPECT_LE(n, 170) << b.y;
        EXPECT_EQ(bright_in_row(row_of_level(b.y) + 1, 0, kPanelW), n) << "doubled rows";
    }
    // No bar between them.
    EXPECT_EQ(bright_in_row(row_of_level(100), 0, kPanelW), 0);
    EXPECT_EQ(bright_in_row(row_of_level(240), 0, kPanelW), 0);
}

TEST_F(overlays_panel_test, VectorscopeDotsLandInTheirTargets)
{
    ASSERT_EQ(overlays_set_size(OVERLAY_VECTORSCOPE, 2), 0);
    ASSERT_EQ(overlays_set_intensity(OVERLAY_VECTORSCOPE, 100), 0);
    ASSERT_EQ(overlays_show(OVERLAY_VECTORSCOPE), 0);
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // 768 x 768 centred at (256, 16), three pixels a code value, Cr upward.
    auto x_of = [](int cb) { return 256 + 3 * cb + 1; };
    auto y_of = [](int cr) { return 16 + 768 - 3 * (cr + 1) + 1; };
    for (const bar &b : kBars) {
        EXPECT_TRUE(bright(at(x_of(b.cb), y_of(b.cr)))) << b.cb << "," << b.cr;
        // The target box (+-6 codes) is drawn around the dot, dark inside.
        if (b.cb != 128) {
            EXPECT_FALSE(bright(at(x_of(b.cb) + 9, y_of(b.cr) + 9))) << b.cb << "," << b.cr;
        }
    }
    // Halfway between two targets, nothing; around the scope, no picture.
    EXPECT_FALSE(bright(at(x_of(86), y_of(170))));
    EXPECT_EQ(at(100, 400), 0u);
    EXPECT_EQ(at(1200, 400), 0u);
}

TEST_F(overlays_panel_test, HistogramOfBarsHasEightFullBars)
{
    ASSERT_EQ(overlays_set_size(OVERLAY_HISTOGRAM, 2), 0);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // Five pixels a level, the fifth dark; the bars of the eight levels
    // reach the top (row 2 of the trace), the others only the baseline.
    for (const bar &b : kBars) {
        for (int j = 0; j < 4; ++j)
            EXPECT_TRUE(bright(at(5 * b.y + j, row_of_level(253)))) << b.y;
        EXPECT_FALSE(bright(at(5 * b.y + 4, row_of_level(253)))) << b.y;
    }
    EXPECT_FALSE(bright(at(5 * 100, row_of_level(20))));
    EXPECT_TRUE(bright(at(5 * 100, row_of_level(0))));
}

TEST_F(overlays_panel_test, ParadeShowsEachComponentInItsPanel)
{
    ASSERT_EQ(overlays_set_size(OVERLAY_YCBCR_PARADE, 2), 0);
    ASSERT_EQ(overlays_set_intensity(OVERLAY_YCBCR_PARADE, 100), 0);
    ASSERT_EQ(overlays_show(OVERLAY_YCBCR_PARADE), 0);
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // Panels of 426 pixels: Y, Cb, Cr.
    for (const bar &b : kBars) {
        EXPECT_GT(bright_in_row(row_of_level(b.y), 0, 426), 20) << b.y;
        EXPECT_GT(bright_in_row(row_of_level(b.cb), 426, 852), 20) << b.cb;
        EXPECT_GT(bright_in_row(row_of_level(b.cr), 852, 1278), 20) << b.cr;
    }
    EXPECT_EQ(bright_in_row(row_of_level(100), 0, 426), 0);
    EXPECT_EQ(bright_in_row(row_of_level(100), 426, 852), 0);
}

// A scope smaller than the screen lies over the picture, which stays
// visible around it.
TEST_F(overlays_panel_test, SmallScopesLieOverThePicture)
{
    ASSERT_EQ(overlays_set_size(OVERLAY_VECTORSCOPE, 1), 0);
    ASSERT_EQ(overlays_set_location(OVERLAY_VECTORSCOPE, OVERLAY_UPPER_RIGHT), 0);
    ASSERT_EQ(overlays_set_intensity(OVERLAY_VECTORSCOPE, 100), 0);
    ASSERT_EQ(overlays_show(OVERLAY_VECTORSCOPE), 0);
    uint64_t number = camera_->get_status().frames;
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // The picture's pixels left of the scope (512 x 512 at (768, 40)) are
    // the camera's.
    const std::vector<uint8_t> picture = camera_->picture(number);
    for (int x : {100, 400, 766})
        for (int y : {41, 300, 700}) {
            const uint8_t *pair = &picture[(static_cast<size_t>(y - 40) * 1280 + (x & ~1)) * 2];
            EXPECT_EQ(at(x, y), sim_panel_yuv_to_rgb(pair[(x & 1) ? 3 : 1], pair[0], pair[2])) << x << "," << y;
        }
    // Inside the scope: its dots (two pixels a code value) and its black.
    EXPECT_TRUE(bright(at(768 + 2 * 212, 40 + 512 - 2 * 121)));
    EXPECT_EQ(at(768 + 20, 40 + 500), sim_panel_yuv_to_rgb(16, 128, 128));
    // Below the scope the picture again.
    EXPECT_EQ(at(1000, 600), at(1000, 700));

    ASSERT_EQ(overlays_set_size(OVERLAY_HISTOGRAM, 0), 0);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    ASSERT_NO_FATAL_FAILURE(next_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel_));
    // 256 x 288 at the lower left of the picture: (0, 472).
    EXPECT_TRUE(bright(at(180, 472 + 100)));
    EXPECT_FALSE(bright(at(100, 472 + 100)));
}

} // namespace
