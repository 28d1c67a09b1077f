// The waveform on small synthetic frames: the intensity ramp, the flat
// grey frame, the columns of each resolution, the trace colours, flips and
// the background.
#include "app/scopes/overlays_waveform.h"

#include <gtest/gtest.h>

#include "scope_fixture.h"

namespace
{

constexpr int kLow = 0, kMedium = 1, kHigh = 2, kHighest = 3;
constexpr int kLuma = 0, kCb = 1, kCr = 2;

class waveform_test : public scope_test
{
protected:
    void SetUp() override { ASSERT_EQ(waveform_init(), 0); }
    void TearDown() override { waveform_uninit(); }

    const overlay_scope_t &wf = overlays_waveform;
};

TEST_F(waveform_test, RampAddsAStepPerHitUpToWhite)
{
    waveform_set_resolution(kMedium);
    // One column (a 4-pixel picture); every row is a hit at level 100.
    struct {
        int intensity, hits, luma;
    } cases[] = {
        {100, 23, 230}, {100, 24, 235}, {10, 234, 234}, {10, 235, 235}, {50, 1, 5}, {30, 900, 235}, {0, 5, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "intensity " << c.intensity << ", " << c.hits << " hits");
        plane_buffer p = draw(wf, 1, {4, c.hits}, flat_frame(4, c.hits, 100), 0, 0, 0, 0, c.intensity);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p.y(x, 255 - 100), c.luma);
        EXPECT_EQ(p.word(0, 255 - 101), kUyvyBlack);
    }
}

TEST_F(waveform_test, FlatGreyIsOneBrightRowOnBlack)
{
    waveform_set_resolution(kMedium);
    plane_buffer p = draw(wf, 1, {1280, 720}, flat_frame(1280, 720, 128), 0, 0, 0, 0, 50);
    ASSERT_EQ(p.w(), 1280);
    ASSERT_EQ(p.h(), 288);
    int bright = 0, black = 0;
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 1280; x += 2) {
            const uint32_t w = p.word(x, row);
            if (row == 127 && w == uyvy_word(128, 235, 128, 235))
                ++bright;
            else if (w == kUyvyBlack)
                ++black;
        }
    EXPECT_EQ(bright, 640);
    EXPECT_EQ(black, 255 * 640);
    // The label rows under the trace stay as they were.
    EXPECT_EQ(p.word(0, 256), uyvy_word(128, 0, 128, 0));
}

// One bright pixel on black shows which frame pixels feed which column and
// how wide a column is drawn.
TEST_F(waveform_test, ColumnsPerSizeAndResolution)
{
    constexpr int w = 32;
    struct {
        int size, resolution, style, x;
        int row;            // the level row the pixel reaches, -1 when not sampled
        int first, columns; // the plane pixels it lights
        int hits;           // of each lit pixel's counter
    } cases[] = {
        // Full width: 4-pixel columns from the first word ...
        {1, kMedium, kLuma, 8, 255 - 125, 8, 4, 8},
        {1, kMedium, kLuma, 10, -1, 0, 0, 0},
        // ... at "low" from the first word on rows 0 and 4, the second on
        // rows 2 and 6 (the picture has 8 rows);
        {1, kLow, kLuma, 8, 255 - 125, 8, 4, 2},
        {1, kLow, kLuma, 10, 255 - 125, 8, 4, 2},
        // "high": a word per 2-pixel column;
        {1, kHigh, kLuma, 11, 255 - 125, 10, 2, 8},
        // "highest": luminance per pixel, chrominance per word.
        {1, kHighest, kLuma, 11, 255 - 235, 11, 1, 8},
        {1, kHighest, kCb, 10, 255 - 235, 10, 2, 8},
        // Small: 8 frame pixels to a 2-pixel column, the first word ...
        {0, kMedium, kLuma, 11, -1, 0, 0, 0},
        {0, kMedium, kLuma, 17, 255 - 125, 4, 2, 8},
        {0, kLow, kLuma, 16, 255 - 125, 4, 2, 4},
        // ... or the average of the group's four words.
        {0, kHigh, kLuma, 22, 255 - (125 + 3 * 16) / 4, 4, 2, 8},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " resolution " << c.resolution << " style " << c.style
                                        << " pixel " << c.x);
        waveform_set_resolution(c.resolution);
        waveform_set_style(c.style);
        auto frame = uyvy_frame(w, 8, [&](int x, int) {
            bool hit = c.style == kLuma ? x == c.x : (x & ~1) == (c.x & ~1);
            return c.style == kLuma ? yuv{hit ? 235 : 16, 128, 128} : yuv{16, hit ? 235 : 16, 128};
        });
        // Step 1: a lit pixel's luma is its hit count.
        plane_buffer p = draw(wf, c.size, {w, 8}, frame, 0, 0, 0, 0, 10);
        // Columns cover the picture's width on a full-width plane, a quarter
        // of it on a small one; the rest of the plane is not drawn.
        const int covered = c.size == 0 ? w / 4 : w;
        const bool pairs = c.size != 0 && c.resolution == kHighest && c.style == kLuma;
        for (int row = 0; row < 256; ++row) {
            if (row == 255 - 16) // where all the black pixels count
                continue;
            for (int x = 0; x < p.w(); ++x) {
                const bool lit = row == c.row && x >= c.first && x < c.first + c.columns;
                int luma = x >= covered ? 0 : 16;
                if (lit)
                    luma = c.hits;
                else if (row == c.row && pairs && (x ^ 1) == c.first)
                    luma = 0; // no hits beside a hit in the same word
                ASSERT_EQ(p.y(x, row), luma) << x << "," << row;
            }
        }
    }
}

TEST_F(waveform_test, TraceColourOfEachStyle)
{
    waveform_set_resolution(kHigh);
    auto frame = flat_frame(8, 2, 100, 60, 200);
    struct {
        int style;
        int u, v;
        int row; // of the frame's value in that component
    } cases[] = {{kLuma, 128, 128, 255 - 100}, {kCb, 150, 128, 255 - 60}, {kCr, 128, 150, 255 - 200}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.style);
        waveform_set_style(c.style);
        plane_buffer p = draw(wf, 1, {8, 2}, frame, 0, 0, 0, 0, 100);
        EXPECT_EQ(p.word(0, c.row), uyvy_word(c.u, 20, c.v, 20));
        // Untouched cells: black in the trace colour.
        EXPECT_EQ(p.word(0, c.row + 1), uyvy_word(c.u, 16, c.v, 16));
    }
}

// At "highest" luminance two columns share a word: Y0 from the even one,
// Y1 from the odd one, and a zero count beside a hit gives Y 0.
TEST_F(waveform_test, HighestLuminancePairsColumnsInAWord)
{
    waveform_set_resolution(kHighest);
    auto frame = uyvy_frame(4, 3, [](int x, int) { return yuv{x == 1 ? 50 : 100, 128, 128}; });
    plane_buffer p = draw(wf, 1, {4, 3}, frame, 0, 0, 0, 0, 10);
    EXPECT_EQ(p.word(0, 255 - 100), uyvy_word(128, 3, 128, 0));
    EXPECT_EQ(p.word(0, 255 - 50), uyvy_word(128, 0, 128, 3));
    EXPECT_EQ(p.word(2, 255 - 100), uyvy_word(128, 3, 128, 3));
    EXPECT_EQ(p.word(0, 255 - 51), kUyvyBlack);
}

TEST_F(waveform_test, VerticalFlipPutsHighValuesLowAndLeavesTheLabelRowsOnTop)
{
    waveform_set_resolution(kMedium);
    auto frame = flat_frame(4, 10, 200);
    struct {
        int param, vflip, row;
    } cases[] = {{0, 0, 55}, {0, 1, 32 + 200}, {1, 0, 55}, {1, 1, 200}};
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.param << " vflip " << c.vflip);
        plane_buffer p = draw(wf, 1, {4, 10}, frame, 0, c.param, 0, c.vflip, 100);
        EXPECT_EQ(p.h(), c.param ? 256 : 288);
        for (int row = 0; row < p.h(); ++row)
            ASSERT_EQ(p.y(0, row) == 100, row == c.row) << row;
    }
}

TEST_F(waveform_test, PlaneSizes)
{
    struct {
        int size, param;
        scope_dims plane;
    } cases[] = {
        {0, 0, {320, 288, 0, 0}},  {0, 1, {320, 256, 0, 0}},  {1, 0, {1024, 288, 0, 0}},
        {1, 1, {1024, 256, 0, 0}}, {2, 0, {1024, 576, 1, 0}}, {2, 1, {1024, 512, 1, 0}},
    };
    for (auto &c : cases) {
        ASSERT_EQ(wf.configure(c.size, {1024, 768}, 0, c.param, 0, 0, 50), 0);
        EXPECT_EQ(dimensions_of(wf), c.plane) << c.size << "," << c.param;
    }
    EXPECT_EQ(wf.configure(3, {1024, 768}, 0, 0, 0, 0, 50), -1);
    EXPECT_TRUE(log_.has("waveform: unsupported size\n"));
}

// Over the graticule a hit brightens the background (up to white) in the
// trace colour; the background follows the horizontal flip, the trace not.
TEST_F(waveform_test, MarkingsBrightenTheBackgroundWhichAloneIsMirrored)
{
    write_background("waveform-bg.uyvy", 1280, 288, [](int x, int) { return yuv{x < 4 ? 40 : 230, 128, 128}; });
    waveform_set_resolution(kHigh);
    waveform_set_style(kCb);
    // Cb 100 in the right word only.
    auto frame = uyvy_frame(8, 2, [](int x, int) { return yuv{16, x >= 4 ? 100 : 128, 128}; });
    for (int hflip : {0, 1}) {
        SCOPED_TRACE(hflip);
        plane_buffer p = draw(wf, 1, {8, 2}, frame, 1, 0, hflip, 0, 100);
        // Background columns 0-3 are dark; mirrored they sit at 4-7.
        const int dark = hflip ? 4 : 0, bright = hflip ? 0 : 4;
        EXPECT_EQ(p.word(dark, 10), uyvy_word(128, 40, 128, 40));
        EXPECT_EQ(p.word(bright, 10), uyvy_word(128, 230, 128, 230));
        // The hits stay in the right columns: 2 hits of step 10.
        EXPECT_EQ(p.word(4, 255 - 100), uyvy_word(150, hflip ? 60 : 235, 128, hflip ? 60 : 235));
        EXPECT_EQ(p.word(6, 255 - 100), uyvy_word(150, hflip ? 60 : 235, 128, hflip ? 60 : 235));
        EXPECT_EQ(p.word(0, 255 - 100), uyvy_word(128, hflip ? 230 : 40, 128, hflip ? 230 : 40));
    }
}

// On a 1024-wide picture the 1280-wide graticule keeps its left part and
// its right edge (the scale's name at the upper right), mirrored together.
TEST_F(waveform_test, NarrowPictureKeepsTheGraticulesRightEdge)
{
    // Luma 200 in the background's last 64 columns, 50 before them.
    write_background("waveform-bg-ire.uyvy", 1280, 256, [](int x, int) { return yuv{x >= 1216 ? 200 : 50, 128, 128}; });
    for (int hflip : {0, 1}) {
        SCOPED_TRACE(hflip);
        plane_buffer p = draw(wf, 1, {1024, 2}, flat_frame(1024, 2, 16), 1, 1, hflip, 0, 100);
        ASSERT_EQ(p.w(), 1024);
        // A row with no hit: all background.
        for (int x : {0, 959, 960, 1023}) {
            const bool edge = hflip ? x < 64 : x >= 960;
            EXPECT_EQ(p.y(x, 10), edge ? 200 : 50) << x;
        }
    }
}

TEST_F(waveform_test, MissingBackgroundDrawsAsWithoutMarkingsAtTheNewSize)
{
    remove_background("waveform-bg-ire.uyvy");
    waveform_set_resolution(kMedium);
    plane_buffer p = draw(wf, 1, {4, 2}, flat_frame(4, 2, 100), 1, 1, 0, 0, 100);
    EXPECT_TRUE(log_.has("waveform: failed to load background image\n"));
    EXPECT_EQ(p.h(), 256);
    EXPECT_EQ(p.word(0, 0), kUyvyBlack);
    EXPECT_EQ(p.word(0, 255 - 100), uyvy_word(128, 20, 128, 20));
}

// Every size, resolution and style, with and without the graticule,
// flipped and not, on three pictures: a camera-like 1280 x 720 one, one
// whose width is no multiple of any column group, and a tall narrow one
// whose counters pass the end of the ramp. Each digest sums the planes of
// one size and resolution; the expected ones were taken from the straight
// column-by-column accumulation, so any other order of the work must draw
// the same traces bit for bit.
TEST_F(waveform_test, TracesOfVariedPicturesStayAsPinned)
{
    auto noisy = [](int w, int h, int flat_from) {
        uint32_t seed = 2463534242u;
        auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            return seed;
        };
        return uyvy_frame(w, h, [&, w, h, flat_from](int x, int y) {
            const uint32_t n = next();
            if (y >= flat_from)
                return yuv{200, 90, 170};
            const int base = x * 200 / w + y * 55 / h;
            // Now and then a value at either end of the range.
            const int luma =
                (n & 0x3f) == 0 ? static_cast<int>(n >> 6 & 1) * 255 : base + static_cast<int>(n >> 8 & 15);
            return yuv{luma, 60 + x * 120 / w + static_cast<int>(n >> 12 & 7),
                       190 - y * 100 / h + static_cast<int>(n >> 16 & 7)};
        });
    };
    // Graticules of our own, so that the digests do not follow the artwork.
    const auto graticule = [](int x, int y) { return yuv{(x * 7 + y * 3) % 97 + 20, 128, (y % 8) ? 128 : 140}; };
    write_background("waveform-bg.uyvy", 1280, 288, graticule);
    write_background("waveform-bg-small.uyvy", 320, 288, graticule);
    write_background("waveform-bg-ire.uyvy", 1280, 256, graticule);
    write_background("waveform-bg-ire-small.uyvy", 320, 256, graticule);
    struct picture {
        int w, h;
        std::vector<uint8_t> frame;
        uint64_t expected[3][4]; // by size and resolution
    };
    picture pictures[] = {
        {1280,
         720,
         noisy(1280, 720, 720),
         {{0x50a69021108c931eu, 0x2fa3bdf7e12aa8e4u, 0x8eadedd1537e346cu, 0x8eadedd1537e346cu},
          {0x00d2ea6a9148a994u, 0x58df0305206e44beu, 0xeab4f1ab67c76fd3u, 0x968ef85209a0dfa1u},
          {0xa40d889cc8caa994u, 0x27ebc1175e3144beu, 0x19994e733c0a6fd3u, 0x54d45481de15dfa1u}}},
        // Narrower than the graticule: its left part and its right edge.
        {1002,
         48,
         noisy(1002, 48, 48),
         {{0x4e20c42516d6b1feu, 0x3e5504a7ae165671u, 0x4c963bd2e24bb59fu, 0x4c963bd2e24bb59fu},
          {0x26fd68093780404eu, 0x3ad7f224843e209au, 0x3bff85703bfada69u, 0xe7295e83d9a7a4d9u},
          {0xc18e0b5a8f10644eu, 0x7ac89b3467b8209au, 0xa2119086d3ac6e69u, 0x41f2e3962e64d8d9u}}},
        {72,
         1000,
         noisy(72, 1000, 40),
         {{0xc5aec761b0c31ee2u, 0xe54a67a4d419bcfau, 0xe66a034ab6ef2405u, 0xe66a034ab6ef2405u},
          {0xed25064f6af24ec4u, 0x5aa582f65405c52eu, 0xe5f3366ac040e76au, 0xa70bc0bac67046b4u},
          {0x1de15222489da6c4u, 0xdeda5b8f68224d2eu, 0xbeab50c0a93b1f6au, 0xdf4e0daf6dc436b4u}}},
    };
    struct variant {
        int markings, param, hflip, vflip, intensity;
    } variants[] = {{0, 0, 0, 0, 100}, {1, 0, 1, 1, 30}, {1, 1, 1, 0, 100}, {0, 1, 0, 1, 10}};
    for (const picture &pic : pictures)
        for (int size = 0; size < 3; ++size)
            for (int resolution = kLow; resolution <= kHighest; ++resolution) {
                uint64_t digest = 14695981039346656037u;
                waveform_set_resolution(resolution);
                for (int style : {kLuma, kCb, kCr}) {
                    waveform_set_style(style);
                    for (const variant &v : variants) {
                        plane_buffer p = draw(wf, size, {pic.w, pic.h}, pic.frame, v.markings, v.param, v.hflip,
                                              v.vflip, v.intensity);
                        for (size_t i = 0; i < static_cast<size_t>(p.w()) * p.h() * 2; ++i)
                            digest = (digest ^ p.data()[i]) * 1099511628211u;
                    }
                }
                EXPECT_EQ(digest, pic.expected[size][resolution])
                    << pic.w << " x " << pic.h << ", size " << size << ", resolution " << resolution;
            }
}

TEST_F(waveform_test, DrawsNothingBeforeItKnowsThePicture)
{
    plane_buffer p(320, 288);
    wf.compute(flat_frame(8, 8, 100).data(), p.data());
    EXPECT_EQ(p.word(0, 0), uyvy_word(128, 0, 128, 0));
    EXPECT_EQ(p.word(318, 287), uyvy_word(128, 0, 128, 0));
    EXPECT_TRUE(p.guards_intact());
}

TEST_F(waveform_test, InitFailsWithoutItsFirstBackground)
{
    waveform_uninit();
    remove_background("waveform-bg-small.uyvy");
    EXPECT_EQ(waveform_init(), -1);
    EXPECT_TRUE(log_.has("waveform: unable to open '../graphics/waveform-bg-small.uyvy': No such file or directory\n"));
    EXPECT_TRUE(log_.has("waveform: failed to load background image\n"));
}

} // namespace
