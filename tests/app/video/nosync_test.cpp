/*
 * Tests three video helpers on the simulator: colour_bars_draw's band and segment sizes and its
 * stride handling; timing_hist's buckets, overflow and time differences; and the nosync unit's
 * placement, fade timing, flipping, clipping and refusal of bad images. The nosync fixture uses a
 * manually advanced clock, so each nosync_draw_frame sees exactly the time the test adds.
 * nosync_init runs before each nosync test and nosync_free after it. Images are written as UYVY
 * files into the simulated unit and passed to nosync_set_image by path. Frames are buffers of
 * 32-bit words, each holding two pixels.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "app/video/color_bars.h"
#include "app/video/nosync.h"
#include "app/video/timing_hist.h"
#include "sim_fixture.h"

namespace
{

// The frame tests treat this word as black: find counts every other word as part of the image.
constexpr uint32_t kBlack = 0x10801080u;

// Packs bytes from low to high as U, Y0, V, Y1, so word(128, 49, 128, 49) is 0x31803180.
uint32_t word(uint8_t u, uint8_t y0, uint8_t v, uint8_t y1)
{
    return u | static_cast<uint32_t>(y0) << 8 | static_cast<uint32_t>(v) << 16 | static_cast<uint32_t>(y1) << 24;
}

// Lengths of the runs of equal words in one row.
std::vector<int> runs(const uint32_t *row, int n)
{
    std::vector<int> out;
    // Each pass extends j while words equal row[i] and records j - i, so {a, a, b} gives {2, 1}; n
    // of 0 gives an empty vector.
    for (int i = 0; i < n;) {
        int j = i;
        while (j < n && row[j] == row[i])
            ++j;
        out.push_back(j - i);
        i = j;
    }
    return out;
}

TEST(color_bars_test, BandsAndSegmentsHaveTheirExactSizes)
{
    // band_rows sum to h (420+60+60+180 = 720), and band3 gives run lengths in pixel pairs that
    // sum to w/2 (82+106+136+56+5*22+68+82 = 640).
    struct {
        int w, h;
        std::vector<int> band_rows;
        std::vector<int> band3;
        int ramp_pairs;
    } cases[] = {
        {1280, 720, {420, 60, 60, 180}, {82, 106, 136, 56, 22, 22, 22, 22, 22, 68, 82}, 408},
        {1024, 768, {448, 64, 64, 192}, {67, 81, 108, 45, 18, 18, 18, 18, 18, 54, 67}, 324},
    };
    for (auto &c : cases) {
        // w*h/2 words, two pixels per word; stride equals w, so rows are packed end to end.
        std::vector<uint32_t> buf(static_cast<size_t>(c.w) * c.h / 2, 0);
        color_bars_draw(buf.data(), c.w, c.h, c.w);
        const int half = c.w / 2;
        auto row = [&](int r) { return &buf[static_cast<size_t>(r) * half]; };
        int start = 0;
        // Every row of a band must equal its first row, and word 0 of the next band must differ,
        // so each boundary sits on exactly that row.
        for (int band = 0; band < 4; ++band) {
            int end = start + c.band_rows[static_cast<size_t>(band)];
            for (int r = start; r < end; ++r)
                ASSERT_EQ(std::vector<uint32_t>(row(r), row(r) + half),
                          std::vector<uint32_t>(row(start), row(start) + half))
                    << c.w << " band " << band << " row " << r;
            if (end < c.h) {
                EXPECT_NE(row(end)[0], row(start)[0]) << c.w << " band " << band;
            }
            start = end;
        }
        EXPECT_EQ(runs(row(c.h - 1), half), c.band3) << c.w;
        EXPECT_EQ(row(c.h - 1)[0], word(128, 49, 128, 49));

        // The ramp: third segment of band 2, 16 up to 235, rising.
        // After the left side f and one bar e (band 3's first and tenth segments).
        const uint32_t *ramp = row(c.band_rows[0] + c.band_rows[1]) + c.band3[0] + c.band3[9];
        EXPECT_EQ((ramp[0] >> 8) & 0xff, 16u) << c.w;
        EXPECT_EQ(ramp[c.ramp_pairs - 1] >> 24, 235u) << c.w;
        EXPECT_NE(ramp[c.ramp_pairs], ramp[c.ramp_pairs - 1]);
        // Each pair's first Y is at least the previous pair's second Y, so luminance never falls
        // along the ramp.
        for (int k = 1; k < c.ramp_pairs; ++k)
            ASSERT_GE((ramp[k] >> 8) & 0xff, ramp[k - 1] >> 24) << c.w << " " << k;
    }
}

TEST(color_bars_test, StrideLeavesTheGapAlone)
{
    // Marker-filled: 12 rows of 32 words (stride 64 pixels) plus 8 spare words.
    std::vector<uint32_t> buf(12 * 64 / 2 + 8, 0xdeadbeef);
    // Width 40 is 20 words per row, so words 20 to 31 of each row lie between rows and must keep
    // the marker, while word 0 is drawn.
    color_bars_draw(buf.data(), 40, 12, 65); // odd stride: taken as 64
    for (int r = 0; r < 12; ++r) {
        EXPECT_NE(buf[static_cast<size_t>(r) * 32], 0xdeadbeefu);
        for (int k = 20; k < 32; ++k)
            ASSERT_EQ(buf[static_cast<size_t>(r) * 32 + k], 0xdeadbeefu) << r << " " << k;
    }
}

TEST(timing_hist_test, BucketsCountAndRunOut)
{
    // 120, 130 and 149 all fall in the bucket printed as 100.
    timing_hist *h = timing_hist_new("pan", 50, 20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(timing_hist_add(h, 120), 0);
    EXPECT_EQ(timing_hist_add(h, 130), 0);
    EXPECT_EQ(timing_hist_add(h, 149), 0);
    testing::internal::CaptureStdout();
    timing_hist_print(h);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pan count 3 min 120 max 149 --- 100:3\n");

    // These 19 values each open a new bucket, filling all 20, so 99999 finds no room and returns
    // -1 but still counts toward count and max.
    for (int k = 1; k < 20; ++k)
        EXPECT_EQ(timing_hist_add(h, 1000 + 50 * k), 0);
    EXPECT_EQ(timing_hist_add(h, 99999), -1);
    EXPECT_EQ(h->count, 23);
    EXPECT_EQ(h->max, 99999);

    // Reset clears min and max, so the next value sets both.
    timing_hist_reset(h);
    EXPECT_EQ(timing_hist_add(h, 7), 0);
    EXPECT_EQ(h->min, 7);
    EXPECT_EQ(h->max, 7);
    timing_hist_free(h);

    EXPECT_EQ(timing_hist_new("x", 0, 20), nullptr);
    EXPECT_EQ(timing_hist_new("x", 50, 0), nullptr);
    struct timeval a = {10, 900000}, b = {11, 100000};
    // 11.100000 minus 10.900000: the microseconds borrow from the seconds, giving 200000.
    EXPECT_EQ(timeval_diff_us(&a, &b), 200000);
    // Beyond 2^31 microseconds (36 minutes), where the unit's 32-bit long
    // wraps: an hour between frames, and a first stamp against none.
    struct timeval hour = {3610, 900000}, now = {1700000000, 250000}, none = {0, 0};
    EXPECT_EQ(timeval_diff_us(&a, &hour), int64_t{3600} * 1000000);
    EXPECT_EQ(timeval_diff_us(&none, &now), int64_t{1700000000} * 1000000 + 250000);
    // The sign follows the order: an earlier second stamp gives a negative difference.
    EXPECT_EQ(timeval_diff_us(&now, &none), -(int64_t{1700000000} * 1000000 + 250000));
}

class nosync_test : public sim_test
{
protected:
    // Manual mode: the clock moves only when a test advances it.
    nosync_test() : sim_test(sim_clock::mode::manual) {}
    void SetUp() override { nosync_init(); }
    void TearDown() override { nosync_free(); }

    // A w x h image of one colour, written to the unit.
    std::string image(int w, int h, uint32_t colour, long extra = 0)
    {
        std::string data(static_cast<size_t>(w) * h * 2 + static_cast<size_t>(extra), '\0');
        for (size_t i = 0; i + 4 <= static_cast<size_t>(w) * h * 2; i += 4)
            memcpy(&data[i], &colour, 4);
        write_unit_file("/kt9/graphics/test.uyvy", data);
        return "/kt9/graphics/test.uyvy";
    }
    struct found {
        int x = -1, y = -1, count = 0;
        uint32_t first = 0;
    };
    // Counts non-black words and reports the first one's pixel column and row, e.g. w 1280, index
    // 645: 645 % 640 = 5 gives x 10, y 1.
    static found find(const std::vector<uint32_t> &f, int w)
    {
        found out;
        for (size_t i = 0; i < f.size(); ++i)
            if (f[i] != kBlack) {
                if (out.count++ == 0) {
                    out.x = static_cast<int>(i % static_cast<size_t>(w / 2)) * 2;
                    out.y = static_cast<int>(i / static_cast<size_t>(w / 2));
                    out.first = f[i];
                }
            }
        return out;
    }
};

TEST_F(nosync_test, ImageLandsOnEvenPlacesInsideTheFrame)
{
    ASSERT_EQ(nosync_set_image(image(320, 180, word(200, 200, 200, 200)).c_str(), 320, 180, 0, 0), 0);
    std::vector<uint32_t> f(1280 * 720 / 2);
    // Seeding rand per pass makes every place differ per seed yet repeat on each run.
    for (int seed = 1; seed <= 20; ++seed) {
        srand(static_cast<unsigned>(seed));
        // 4101 ms passes the end of a showing, so this draw picks a new place; 500 ms later the
        // image is half level and no longer black.
        sim().clock().advance_ms(4101);
        nosync_draw_frame(f.data(), 0, 1280, 720); // a new place
        sim().clock().advance_ms(500);
        nosync_draw_frame(f.data(), 0, 1280, 720); // half faded in
        found at = find(f, 1280);
        // 160 words per row (320 pixels) times 180 rows.
        ASSERT_EQ(at.count, 160 * 180) << seed;
        EXPECT_EQ(at.x % 2, 0);
        EXPECT_EQ(at.y % 2, 0);
        // The limits are 1280 - 320 and 720 - 180, so the whole image stays inside the frame.
        EXPECT_LE(at.x, 960);
        EXPECT_LE(at.y, 540);
    }
}

TEST_F(nosync_test, FadesInHoldsAndOutAndSkipsUnchangedFrames)
{
    ASSERT_EQ(nosync_set_image(image(64, 8, word(200, 200, 200, 200)).c_str(), 64, 8, 0, 0), 0);
    std::vector<uint32_t> f(256 * 64 / 2);
    nosync_draw_frame(f.data(), 0, 256, 64); // moves now, level 0: all black
    EXPECT_EQ(find(f, 256).count, 0);

    struct {
        uint32_t at_ms;
        uint32_t pixel;
    } steps[] = {
        {500, word(164, 100, 164, 100)},
        {2000, word(200, 200, 200, 200)},
        {3500, word(164, 100, 164, 100)},
        {4050, 0},
        {4099, 0},
    };
    // steps hold absolute times, so each advance adds only the difference from the previous step.
    uint32_t t = 0;
    for (auto &s : steps) {
        sim().clock().advance_ms(s.at_ms - t);
        t = s.at_ms;
        nosync_draw_frame(f.data(), 0, 256, 64);
        found at = find(f, 256);
        if (s.pixel) {
            // 32 words per row for the 64-pixel width, over 8 rows.
            EXPECT_EQ(at.count, 32 * 8) << s.at_ms;
            EXPECT_EQ(at.first, s.pixel) << s.at_ms;
        } else {
            EXPECT_EQ(at.count, 0) << s.at_ms;
        }
    }
    // Same level and place on a drawn frame: nothing is written.
    std::fill(f.begin(), f.end(), 0x01020304u);
    nosync_draw_frame(f.data(), 0, 256, 64);
    EXPECT_EQ(f[0], 0x01020304u);
    // After reset the next draw writes again, here the black background.
    nosync_reset();
    nosync_draw_frame(f.data(), 0, 256, 64);
    EXPECT_EQ(f[0], kBlack);
}

TEST_F(nosync_test, FlippedImagesAndImagesLargerThanTheFrame)
{
    // Left half bright, right half dark grey: a horizontal flip swaps them.
    std::string data(8 * 2 * 2, '\0');
    // Row words 0 and 1 are left and 2 and 3 are right; the flip reverses the word order and swaps
    // the two Y values inside each word.
    uint32_t left = word(128, 100, 128, 110), right = word(128, 50, 128, 60);
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k)
            memcpy(&data[static_cast<size_t>((r * 4 + k) * 4)], k < 2 ? &left : &right, 4);
    write_unit_file("/kt9/graphics/half.uyvy", data);
    ASSERT_EQ(nosync_set_image("/kt9/graphics/half.uyvy", 8, 2, 1, 0), 0);
    std::vector<uint32_t> f(8 * 2 / 2);
    sim().clock().advance_ms(2000);
    nosync_draw_frame(f.data(), 1, 8, 2); // the image fills the frame exactly
    sim().clock().advance_ms(1500);       // full level
    nosync_draw_frame(f.data(), 1, 8, 2);
    EXPECT_EQ(f[0], word(128, 60, 128, 50));
    EXPECT_EQ(f[3], word(128, 110, 128, 100));

    // Larger than the frame: drawn at 0,0 and cut at the frame's edges.
    ASSERT_EQ(nosync_set_image(image(64, 64, word(128, 200, 128, 200)).c_str(), 64, 64, 0, 0), 0);
    // The 4 words past the 16x8 frame keep their marker, showing that the 64x64 image is clipped
    // at the frame edge.
    std::vector<uint32_t> small(16 * 8 / 2 + 4, 0xabababab);
    sim().clock().advance_ms(2000);
    nosync_draw_frame(small.data(), 2, 16, 8);
    nosync_draw_frame(small.data(), 2, 16, 8);
    sim().clock().advance_ms(1500);
    nosync_draw_frame(small.data(), 2, 16, 8);
    for (int i = 0; i < 16 * 8 / 2; ++i)
        ASSERT_EQ(small[static_cast<size_t>(i)], word(128, 200, 128, 200)) << i;
    for (int i = 16 * 8 / 2; i < 16 * 8 / 2 + 4; ++i)
        EXPECT_EQ(small[static_cast<size_t>(i)], 0xababababu);
}

TEST_F(nosync_test, RefusedImagesLeaveBlackFrames)
{
    // One extra byte makes the file 513 bytes against 32*8*2, so it is refused with -22; a missing
    // file gives -2, the errno shown in the log.
    EXPECT_EQ(nosync_set_image(image(32, 8, word(200, 200, 200, 200), 1).c_str(), 32, 8, 0, 0), -22);
    EXPECT_TRUE(log_.has("nosync: image file size doesn't match described size (32 * 8 * 2 != 513)\n"));
    EXPECT_EQ(nosync_set_image("/kt9/graphics/none.uyvy", 32, 8, 0, 0), -2);
    EXPECT_TRUE(log_.has(
        "nosync: unable to access no-signal frame '/kt9/graphics/none.uyvy': [2] No such file or directory\n"));
    std::vector<uint32_t> f(64 * 8 / 2, 0);
    // With no image accepted, the frame is all black.
    nosync_draw_frame(f.data(), 3, 64, 8);
    for (uint32_t w : f)
        ASSERT_EQ(w, kBlack);
    // Index 10 and index -1 are each rejected with one "invalid index" line.
    nosync_draw_frame(f.data(), 10, 64, 8);
    nosync_draw_frame(f.data(), -1, 64, 8);
    EXPECT_EQ(log_.count("nosync: invalid index\n"), 2);

    nosync_free();
    // After nosync_free, a null path returns -1.
    EXPECT_EQ(nosync_set_image(nullptr, 0, 0, 0, 0), -1);
}

} // namespace
