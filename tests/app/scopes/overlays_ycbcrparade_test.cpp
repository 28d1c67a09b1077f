// The YCbCr parade on small synthetic frames: panel places and colours,
// the sampling of every third row and word, the plotting arithmetic, flips
// and the background fitted to narrower panels.
#include "app/scopes/overlays_ycbcrparade.h"

#include <gtest/gtest.h>

#include "scope_fixture.h"

namespace
{

const uint32_t kCbBlack = uyvy_word(150, 16, 128, 16);
const uint32_t kCrBlack = uyvy_word(128, 16, 150, 16);

class ycbcrparade_test : public scope_test
{
protected:
    void SetUp() override { ASSERT_EQ(ycbcrparade_init(), 0); }
    void TearDown() override { ycbcrparade_uninit(); }

    // Every word of plane row `row` from word `first` to `end` - 1 is `w`.
    static void expect_run(const plane_buffer &p, int row, int first, int end, uint32_t w)
    {
        for (int k = first; k < end; ++k)
            ASSERT_EQ(p.word(2 * k, row), w) << "word " << k << " row " << row;
    }

    const overlay_scope_t &parade = overlays_ycbcrparade;
};

TEST_F(ycbcrparade_test, NeutralFrameAt1280InEachPanel)
{
    // One sampled row: every cell plotted once, one step (10) above black.
    auto frame = flat_frame(1280, 3, 100);
    struct {
        int hflip;
        int y_at, cb_at, cr_at;
    } cases[] = {{0, 0, 213, 426}, {1, 426, 213, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.hflip);
        plane_buffer p = draw(parade, 1, {1280, 3}, frame, 0, 0, c.hflip, 0, 100);
        ASSERT_EQ(p.w(), 1280);
        // Panels of 213 words; Cb and Cr of a neutral frame at row 127,
        // luma 100 at row 155.
        expect_run(p, 127, c.cb_at, c.cb_at + 213, uyvy_word(150, 26, 128, 26));
        expect_run(p, 127, c.cr_at, c.cr_at + 213, uyvy_word(128, 26, 150, 26));
        expect_run(p, 155, c.y_at, c.y_at + 213, uyvy_word(128, 26, 128, 26));
        // The rest in each panel's black; the word after the panels black.
        expect_run(p, 0, c.cb_at, c.cb_at + 213, kCbBlack);
        expect_run(p, 0, c.cr_at, c.cr_at + 213, kCrBlack);
        expect_run(p, 0, c.y_at, c.y_at + 213, kUyvyBlack);
        expect_run(p, 255, 639, 640, kUyvyBlack);
        expect_run(p, 126, c.cb_at, c.cb_at + 213, kCbBlack);
    }
}

// Rows 0, 3, 6 ... with the phase moving a word each time: column k takes
// words 3k, 3k + 1, 3k + 2 from three rows.
TEST_F(ycbcrparade_test, SamplesEveryThirdRowAndWord)
{
    auto frame = uyvy_frame(12, 7, [](int x, int row) {
        if (row % 3)
            return yuv{200, 128, 128}; // never sampled
        return yuv{40 + 20 * (x / 2), 128, 128};
    });
    plane_buffer p = draw(parade, 1, {12, 7}, frame, 0, 0, 0, 0, 100);
    // t = 2: the Y panel is words 0 and 1.
    for (int level : {40, 60, 80})
        EXPECT_EQ(p.word(0, 255 - level), uyvy_word(128, 26, 128, 26)) << level;
    for (int level : {100, 120, 140})
        EXPECT_EQ(p.word(2, 255 - level), uyvy_word(128, 26, 128, 26)) << level;
    EXPECT_EQ(p.word(0, 255 - 100), kUyvyBlack);
    EXPECT_EQ(p.word(0, 255 - 200), kUyvyBlack);
    EXPECT_EQ(p.word(2, 255 - 200), kUyvyBlack);
}

TEST_F(ycbcrparade_test, EachPlotAddsTheStepUpToWhite)
{
    struct {
        int intensity, hits, luma;
    } cases[] = {{100, 21, 226}, {100, 22, 235}, {10, 100, 116}, {55, 3, 31}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.intensity << " " << c.hits);
        plane_buffer p = draw(parade, 1, {6, 3 * c.hits}, flat_frame(6, 3 * c.hits, 100), 0, 0, 0, 0, c.intensity);
        EXPECT_EQ(p.word(0, 255 - 100), uyvy_word(128, c.luma, 128, c.luma));
    }
}

TEST_F(ycbcrparade_test, VerticalFlipRunsValuesDownFromRow32)
{
    plane_buffer p = draw(parade, 1, {6, 3}, flat_frame(6, 3, 100, 40, 128), 0, 0, 0, 1, 100);
    EXPECT_EQ(p.word(0, 32 + 100), uyvy_word(128, 26, 128, 26));
    EXPECT_EQ(p.word(2, 32 + 40), uyvy_word(150, 26, 128, 26));
    EXPECT_EQ(p.word(4, 32 + 128), uyvy_word(128, 26, 150, 26));
    EXPECT_EQ(p.word(2, 31), uyvy_word(128, 0, 128, 0)); // the label rows are not the trace's
    EXPECT_EQ(p.word(2, 287), kCbBlack);
}

TEST_F(ycbcrparade_test, Sizes)
{
    for (int size : {0, 3})
        EXPECT_EQ(parade.configure(size, {1280, 720}, 0, 0, 0, 0, 50), -1) << size;
    EXPECT_EQ(log_.count("ycbcrparade: unsupported size\n"), 2);
    ASSERT_EQ(parade.configure(1, {1024, 768}, 0, 0, 0, 0, 50), 0);
    EXPECT_EQ(dimensions_of(parade), (scope_dims{1024, 288, 0, 0}));
    ASSERT_EQ(parade.configure(2, {1024, 768}, 0, 0, 0, 0, 50), 0);
    EXPECT_EQ(dimensions_of(parade), (scope_dims{1024, 576, 1, 0}));
}

// On a 1024-pixel picture the panels are 170 words: each keeps the left
// part of its panel of the 1280-pixel background.
TEST_F(ycbcrparade_test, BackgroundPanelsFitNarrowerPanels)
{
    write_background("ycbcrparade-bg.uyvy", 1280, 288, [](int x, int) {
        const int word = x / 2;
        return yuv{word == 0 || word == 213 || word == 426 ? 90 : 16, 128, 128};
    });
    ycbcrparade_uninit();
    ASSERT_EQ(ycbcrparade_init(), 0);
    plane_buffer p = draw(parade, 1, {1024, 3}, flat_frame(1024, 3, 16), 1, 0, 0, 0, 100);
    for (int k : {0, 170, 340})
        EXPECT_EQ(p.y(2 * k, 50), 90) << k;
    for (int k : {1, 169, 171, 213, 339, 341, 426, 511})
        EXPECT_EQ(p.y(2 * k, 50), 16) << k;
    // Mirrored, each mark is the last word of its panel.
    p = draw(parade, 1, {1024, 3}, flat_frame(1024, 3, 16), 1, 0, 1, 0, 100);
    for (int k : {511, 341, 171})
        EXPECT_EQ(p.y(2 * k, 50), 90) << k;
}

TEST_F(ycbcrparade_test, InitFailsWithoutItsBackground)
{
    ycbcrparade_uninit();
    remove_background("ycbcrparade-bg.uyvy");
    EXPECT_EQ(ycbcrparade_init(), -1);
    EXPECT_TRUE(log_.has("ycbcrparade: failed to load background image\n"));
    // Asked for markings anyway, it draws its empty panels.
    plane_buffer p = draw(parade, 1, {6, 3}, flat_frame(6, 3, 100), 1, 0, 0, 0, 100);
    EXPECT_EQ(p.word(2, 0), kCbBlack);
}

} // namespace
