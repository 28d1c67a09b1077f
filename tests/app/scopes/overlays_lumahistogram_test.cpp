// The luma histogram on small synthetic frames: bars scaled to the fullest
// level, the sampling of every second word, flips, the empty picture and a
// picture narrower than 1280.
#include "app/scopes/overlays_lumahistogram.h"

#include <gtest/gtest.h>

#include "scope_fixture.h"

namespace
{

class lumahistogram_test : public scope_test
{
protected:
    void SetUp() override { ASSERT_EQ(lumahistogram_init(), 0); }
    void TearDown() override { lumahistogram_uninit(); }

    // Lit rows of the plane column `x` (a lit pixel is chroma 128, Y 255).
    static std::vector<int> lit_rows(const plane_buffer &p, int x)
    {
        std::vector<int> rows;
        for (int r = 0; r < p.h(); ++r)
            if (p.y(x, r) == 255 && p.chroma(x, r) == 128)
                rows.push_back(r);
        return rows;
    }
    static std::vector<int> rows(int first, int last)
    {
        std::vector<int> out;
        for (int r = first; r <= last; ++r)
            out.push_back(r);
        return out;
    }

    const overlay_scope_t &hist = overlays_lumahistogram;
};

TEST_F(lumahistogram_test, FlatGreyIsOneFullBarOverBaselines)
{
    plane_buffer p = draw(hist, 0, {64, 16}, flat_frame(64, 16, 100));
    ASSERT_EQ(p.w(), 256);
    ASSERT_EQ(p.h(), 288);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(lit_rows(p, x), x == 100 ? rows(2, 255) : rows(255, 255)) << x;
    // Markings off: black everywhere else.
    EXPECT_EQ(p.word(0, 0), kUyvyBlack);
    EXPECT_EQ(p.word(254, 287), kUyvyBlack);
}

// Even words on even rows, odd words on odd rows: two rows give both
// levels the same count, one row only the first.
TEST_F(lumahistogram_test, SamplesEverySecondWordByRow)
{
    auto frame = uyvy_frame(8, 2, [](int x, int) { return yuv{(x / 2) % 2 ? 150 : 50, 128, 128}; });
    plane_buffer p = draw(hist, 0, {8, 2}, frame);
    EXPECT_EQ(lit_rows(p, 50), rows(2, 255));
    EXPECT_EQ(lit_rows(p, 150), rows(2, 255));

    p = draw(hist, 0, {8, 1}, frame);
    EXPECT_EQ(lit_rows(p, 50), rows(2, 255));
    EXPECT_EQ(lit_rows(p, 150), rows(255, 255));

    // Half the samples of the fullest level: half of 253 rows, plus one.
    frame = uyvy_frame(8, 1, [](int x, int) { return yuv{x < 2 ? 60 : 70, 128, 128}; });
    p = draw(hist, 0, {8, 1}, frame); // words 0 and 2: 60, 60, 70, 70
    EXPECT_EQ(lit_rows(p, 60), rows(2, 255));
    EXPECT_EQ(lit_rows(p, 70), rows(2, 255));
    frame = uyvy_frame(8, 1, [](int x, int) { return yuv{x == 0 ? 60 : 70, 128, 128}; });
    p = draw(hist, 0, {8, 1}, frame); // 60, 70, 70, 70
    EXPECT_EQ(lit_rows(p, 60), rows(255 - 84, 255));
}

TEST_F(lumahistogram_test, FullWidthColumnsFlipsAndNarrowPictures)
{
    struct {
        int w, hflip, vflip;
        int first_pixel; // of level 10's column
        int pitch;       // pixels a level, the last one dark
        std::vector<int> bar;
    } cases[] = {
        {1280, 0, 0, 50, 5, rows(2, 255)},
        {1280, 1, 0, (255 - 10) * 5, 5, rows(2, 255)},
        {1280, 0, 1, 50, 5, rows(32, 285)},
        {1024, 0, 0, 40, 4, rows(2, 255)},
        {1024, 1, 1, (255 - 10) * 4, 4, rows(32, 285)},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " hflip " << c.hflip << " vflip " << c.vflip);
        plane_buffer p = draw(hist, 1, {c.w, 4}, flat_frame(c.w, 4, 10), 0, 0, c.hflip, c.vflip);
        ASSERT_EQ(p.w(), c.w);
        for (int j = 0; j < c.pitch - 1; ++j)
            EXPECT_EQ(lit_rows(p, c.first_pixel + j), c.bar) << j;
        EXPECT_EQ(lit_rows(p, c.first_pixel + c.pitch - 1), std::vector<int>{});
        // Level 0 and level 255 at the two edges, each a baseline.
        const int edge = c.vflip ? 32 : 255;
        EXPECT_EQ(lit_rows(p, 0), (std::vector<int>{edge}));
        EXPECT_EQ(lit_rows(p, c.w - 2), (std::vector<int>{edge}));
    }
}

TEST_F(lumahistogram_test, NoPictureGivesBaselinesOnly)
{
    plane_buffer p = draw(hist, 2, {0, 0}, std::vector<uint8_t>(4));
    EXPECT_EQ(p.w(), 1280);
    EXPECT_EQ(p.h(), 576);
    for (int x : {0, 3, 640, 1278})
        EXPECT_EQ(lit_rows(p, x), (std::vector<int>{255})) << x;
}

TEST_F(lumahistogram_test, SizesAndWhereTheLocationApplies)
{
    struct {
        int size;
        scope_dims plane;
        int location_applies;
    } cases[] = {{0, {256, 288, 0, 0}, 1}, {1, {1280, 288, 0, 0}, 0}, {2, {1280, 576, 1, 0}, 0}};
    for (auto &c : cases) {
        ASSERT_EQ(hist.configure(c.size, {1280, 720}, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(dimensions_of(hist), c.plane);
        EXPECT_EQ(hist.location_applies(c.size) != 0, c.location_applies != 0);
    }
    EXPECT_EQ(hist.configure(3, {1280, 720}, 0, 0, 0, 0, 0), -1);
    EXPECT_TRUE(log_.has("lumahistogram: unsupported size\n"));
}

// A narrower picture keeps the graticule's marks over their levels: the
// 1280-pixel background is fitted to 1024 pixels, not cut.
TEST_F(lumahistogram_test, BackgroundFollowsTheColumns)
{
    // A mark over level 200: pixels 1000-1004 of the full-width background.
    write_background("histogram-bg.uyvy", 1280, 288, [](int x, int) {
        return yuv{x >= 1000 && x < 1005 ? 90 : 16, 128, 128};
    });
    plane_buffer p = draw(hist, 1, {1024, 2}, flat_frame(1024, 2, 16), 1);
    for (int x = 796; x < 808; ++x)
        EXPECT_EQ(p.y(x, 100), x >= 800 && x < 804 ? 90 : 16) << x;
    // Mirrored: level 200 sits at column 55.
    p = draw(hist, 1, {1024, 2}, flat_frame(1024, 2, 16), 1, 0, 1, 0);
    EXPECT_EQ(p.y(55 * 4 + 1, 100), 90);
}

TEST_F(lumahistogram_test, MissingBackgroundDrawsBlackAtTheNewSize)
{
    remove_background("histogram-bg.uyvy");
    plane_buffer p = draw(hist, 1, {1280, 2}, flat_frame(1280, 2, 16), 1);
    EXPECT_TRUE(log_.has("histogram: failed to load background image\n"));
    EXPECT_EQ(p.w(), 1280);
    EXPECT_EQ(p.word(640, 100), kUyvyBlack);
}

} // namespace
