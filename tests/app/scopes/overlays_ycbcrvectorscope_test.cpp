// The vectorscope on small synthetic frames: where a (Cb, Cr) lands at each
// size, zoom and flip, how a cell brightens, which colour it keeps, and the
// backgrounds.
#include "app/scopes/overlays_ycbcrvectorscope.h"

#include <gtest/gtest.h>

#include "scope_fixture.h"

namespace
{

class ycbcrvectorscope_test : public scope_test
{
protected:
    void SetUp() override { ASSERT_EQ(ycbcrvectorscope_init(), 0); }
    void TearDown() override { ycbcrvectorscope_uninit(); }

    // A frame whose sampled words (every second word of every second row)
    // number `samples`, all of (cb, cr): 2 words a row, rows alternating
    // the sampled one.
    static std::vector<uint8_t> samples_of(int cb, int cr, int samples)
    {
        return flat_frame(4, 2 * samples, 100, cb, cr);
    }
    // The pixels whose luma is not black's.
    static std::vector<std::pair<int, int>> lit(const plane_buffer &p)
    {
        std::vector<std::pair<int, int>> out;
        for (int r = 0; r < p.h(); ++r)
            for (int x = 0; x < p.w(); ++x)
                if (p.y(x, r) != 16)
                    out.emplace_back(x, r);
        return out;
    }
    static std::vector<std::pair<int, int>> square(int x0, int y0, int n)
    {
        std::vector<std::pair<int, int>> out;
        for (int r = y0; r < y0 + n; ++r)
            for (int x = x0; x < x0 + n; ++x)
                out.emplace_back(x, r);
        return out;
    }

    const overlay_scope_t &vs = overlays_ycbcrvectorscope;
};

TEST_F(ycbcrvectorscope_test, NeutralReachesWhiteAfter219OverStepPlots)
{
    struct {
        int intensity, samples, luma;
    } cases[] = {{30, 72, 232}, {30, 73, 235}, {30, 90, 235}, {100, 21, 226}, {100, 22, 235}, {10, 50, 66}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << " " << c.samples);
        plane_buffer p = draw(vs, 0, {4, 2 * c.samples}, samples_of(128, 128, c.samples), 0, 0, 0, 0, c.intensity);
        ASSERT_EQ(p.w(), 256);
        // Cb 128 is column 128, Cr 128 row 256 - 129.
        EXPECT_EQ(lit(p), square(128, 127, 1));
        EXPECT_EQ(p.y(128, 127), c.luma);
    }
}

TEST_F(ycbcrvectorscope_test, CellPlacesBySizeZoomAndFlip)
{
    struct {
        int size, zoom, hflip, vflip;
        int cb, cr;
        int x, y, cell; // the cell lit, empty when -1
    } cases[] = {
        {0, 0, 0, 0, 128, 128, 128, 127, 1},
        {1, 0, 0, 0, 128, 128, 256, 254, 2},
        {2, 0, 0, 0, 128, 128, 384, 381, 3},
        {2, 0, 0, 0, 16, 240, 48, 45, 3},
        {2, 0, 1, 0, 16, 240, 768 - 51, 45, 3},
        {2, 0, 0, 1, 16, 240, 48, 720, 3},
        // Zoomed: (Cb - 64, Cr - 64) in cells twice the size.
        {0, 1, 0, 0, 128, 128, 128, 126, 2},
        {2, 1, 0, 0, 128, 128, 384, 378, 6},
        {1, 1, 0, 0, 64, 191, 0, 0, 4},
        {1, 1, 1, 1, 64, 191, 508, 508, 4},
        {1, 1, 0, 0, 63, 128, -1, -1, 0},
        {1, 1, 0, 0, 192, 128, -1, -1, 0},
        {1, 1, 0, 0, 128, 63, -1, -1, 0},
        {1, 1, 0, 0, 128, 192, -1, -1, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " zoom " << c.zoom << " flips " << c.hflip << c.vflip
                                        << " at " << c.cb << "," << c.cr);
        ycbcrvectorscope_set_zoom(c.zoom);
        plane_buffer p = draw(vs, c.size, {4, 2}, samples_of(c.cb, c.cr, 1), 0, 0, c.hflip, c.vflip, 100);
        const int side = 256 * (c.size + 1);
        ASSERT_EQ(p.w(), side);
        ASSERT_EQ(p.h(), side);
        EXPECT_EQ(lit(p), c.x < 0 ? decltype(square(0, 0, 0)){} : square(c.x, c.y, c.cell));
    }
}

// A cell keeps the colour under it, but at full screen unzoomed every
// plotted pixel turns neutral.
TEST_F(ycbcrvectorscope_test, CellColourOverTheBackground)
{
    for (int side : {512, 768})
        write_background("vectorscope-bg-" + std::to_string(side) + ".uyvy", side, side, [](int, int) {
            return yuv{40, 200, 60};
        });
    ASSERT_EQ(vs.configure(1, {4, 2}, 1, 0, 0, 0, 100), 0);
    plane_buffer p = draw_configured(vs, samples_of(128, 128, 1));
    EXPECT_EQ(p.word(256, 254), uyvy_word(200, 50, 60, 50));
    EXPECT_EQ(p.word(0, 0), uyvy_word(200, 40, 60, 40));

    ASSERT_EQ(vs.configure(2, {4, 2}, 1, 0, 0, 0, 100), 0);
    p = draw_configured(vs, samples_of(128, 128, 1));
    // Cell 384-386: the word 384-385 wholly, pixel 386 of the next word.
    EXPECT_EQ(p.word(384, 381), uyvy_word(128, 50, 128, 50));
    EXPECT_EQ(p.word(386, 381), uyvy_word(128, 50, 60, 40));
    EXPECT_EQ(p.word(0, 0), uyvy_word(200, 40, 60, 40));
}

TEST_F(ycbcrvectorscope_test, AWhiteCellStaysAsItIs)
{
    // At full screen a plotted cell would lose its colour.
    write_background("vectorscope-bg-768.uyvy", 768, 768, [](int, int) { return yuv{235, 90, 90}; });
    ASSERT_EQ(vs.configure(2, {4, 2}, 1, 0, 0, 0, 100), 0);
    plane_buffer p = draw_configured(vs, samples_of(128, 128, 1));
    EXPECT_EQ(p.word(384, 381), uyvy_word(90, 235, 90, 235));
}

TEST_F(ycbcrvectorscope_test, ZoomAndSizeLoadTheirBackgrounds)
{
    write_background("vectorscope-bg-x2-512.uyvy", 512, 512, [](int, int) { return yuv{70, 128, 128}; });
    ASSERT_EQ(vs.configure(1, {4, 2}, 1, 0, 0, 0, 100), 0);
    ycbcrvectorscope_set_zoom(1);
    plane_buffer p = draw_configured(vs, samples_of(128, 128, 1));
    EXPECT_EQ(p.word(10, 10), uyvy_word(128, 70, 128, 70));

    // A size whose background is missing: the size changes, the scope
    // draws black.
    remove_background("vectorscope-bg-x2-768.uyvy");
    ASSERT_EQ(vs.configure(2, {4, 2}, 1, 0, 0, 0, 100), 0);
    EXPECT_TRUE(log_.has(
        "ycbcrvectorscope: unable to open '../graphics/vectorscope-bg-x2-768.uyvy': No such file or directory\n"));
    p = draw_configured(vs, samples_of(128, 128, 1));
    EXPECT_EQ(p.w(), 768);
    EXPECT_EQ(p.word(10, 10), kUyvyBlack);

    EXPECT_EQ(vs.configure(3, {4, 2}, 1, 0, 0, 0, 100), -1);
    EXPECT_TRUE(log_.has("ycbcrvectorscope: unsupported size\n"));
}

// A whole frame's samples in one band of Cr: its hits are counted in
// batches while the frame is read, and a cell's count adds up over all of
// them, one at the top, middle and bottom of the frame, or stops at white.
TEST_F(ycbcrvectorscope_test, HitsAddUpOverAWholeFrame)
{
    constexpr int kW = 1280, kH = 720;
    auto frame = uyvy_frame(kW, kH, [](int x, int row) {
        // 50 sampled words of (90, 100) in each of three rows; (160, 100)
        // everywhere else.
        const bool a = (row == 0 || row == 360 || row == 718) && x < 200;
        return yuv{100, a ? 90 : 160, 100};
    });
    plane_buffer p = draw(vs, 0, {kW, kH}, frame, 0, 0, 0, 0, 10);
    EXPECT_EQ(lit(p), (std::vector<std::pair<int, int>>{{90, 155}, {160, 155}}));
    EXPECT_EQ(p.y(90, 155), 16 + 150);
    EXPECT_EQ(p.y(160, 155), 235);
}

TEST_F(ycbcrvectorscope_test, SamplesEverySecondWordOfEverySecondRow)
{
    // Four rows of four words: rows 0 and 2 are sampled, words 0 and 2 of
    // row 0, words 1 and 3 of row 2.
    auto frame = uyvy_frame(8, 4, [](int x, int row) { return yuv{100, 100 + 10 * row + x / 2, 128}; });
    plane_buffer p = draw(vs, 0, {8, 4}, frame, 0, 0, 0, 0, 100);
    std::vector<std::pair<int, int>> want = {{100, 127}, {102, 127}, {121, 127}, {123, 127}};
    EXPECT_EQ(lit(p), want);
}

} // namespace
