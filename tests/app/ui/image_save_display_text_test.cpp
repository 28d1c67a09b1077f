// JPEG saving of frames, and the display texts of paths and ratios.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/ui/display_text.h"
#include "app/ui/image_save.h"
#include "brenmar/base/log.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/codec_engine.h"
#include "widgets_fixture.h"

namespace
{

// Each test gets a 64 by 48 widgets fixture with buffer memory set up before any save, and image
// saving is uninitialised afterwards so no encoder survives into the next test.
class image_save_test : public widgets_fixture
{
protected:
    image_save_test() : widgets_fixture(64, 48) { buffer_memory_init(); }
    ~image_save_test() override { image_save_uninit(); }

    // Full-range grey UYVY with a brighter right half.
    static std::vector<uint8_t> frame(int w, int h)
    {
        // Two bytes per pixel in U Y V Y order: each pixel pair shares one U and one V byte and
        // has its own Y byte.
        std::vector<uint8_t> f(size_t(w) * h * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2) {
                uint8_t *p = &f[(size_t(y) * w + x) * 2];
                p[0] = p[2] = 128;
                // Chroma 128 keeps the picture grey. For w = 320 the pairs at x 0 to 158 get luma
                // 60 and those from x 160 on get luma 200.
                p[1] = p[3] = x < w / 2 ? 60 : 200;
            }
        return f;
    }
};

TEST_F(image_save_test, SavedFileReloadsAtItsSize)
{
    std::vector<uint8_t> f = frame(320, 240);
    ASSERT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/flash/Image-1.jpg", 320, 240), 0);
    // The count taken after the first save is the baseline, so the second save must reuse the
    // encoder the first one created rather than open another.
    const int alive = codec_engine_get_counts().codecs_alive;
    ASSERT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/flash/Image-2.jpg", 320, 240), 0);
    EXPECT_EQ(codec_engine_get_counts().codecs_alive, alive) << "one encoder for both saves";

    image_t *img = image_load("/media/flash/Image-1.jpg");
    ASSERT_NE(img, nullptr);
    int w = 0, h = 0;
    image_info(img, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    auto *px = static_cast<uint32_t *>(img->surface->pixels);
    // Reads bits 8 to 15 of each 32-bit pixel. In a grey picture green tracks luma, so the left
    // half (luma 60) must read below 90 and the right half (luma 200) above 170, margins that
    // allow for compression error.
    auto green = [&](int x, int y) { return int((px[size_t(y) * w + x] >> 8) & 0xff); };
    EXPECT_LT(green(40, 120), 90);
    EXPECT_GT(green(280, 120), 170);
    image_delete(img);
}

TEST_F(image_save_test, FailuresLeaveNoFileAndReturnTheirCodes)
{
    // The image loader keeps its decoded-picture buffer for good.
    const int buffers_before = codec_engine_get_counts().cmem_buffers_out;
    std::vector<uint8_t> f = frame(320, 240);
    // A missing directory fails at open. The negated errno is returned, and the log names the
    // path, the errno number and its text.
    EXPECT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/flash/none/Image-1.jpg", 320, 240), -ENOENT);
    EXPECT_TRUE(log_.has("Unable to open '/media/flash/none/Image-1.jpg': [2] No such file or directory\n"));

    // A full file system: the write falls short.
    sim().set_free_space("/media/sdcard", 1000);
    EXPECT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/sdcard/Image-1.jpg", 320, 240), -1);
    struct stat st {
    };
    EXPECT_NE(stat(host("/media/sdcard/Image-1.jpg").c_str(), &st), 0) << "the partial file is removed";
    EXPECT_NE(stat(host("/media/sdcard/Image-1.jpg.tmp").c_str(), &st), 0);
    // -1 lifts the free-space limit, and the same save then succeeds.
    sim().set_free_space("/media/sdcard", -1);
    EXPECT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/sdcard/Image-1.jpg", 320, 240), 0);

    // Beyond the encoder's size: refused before encoding.
    std::vector<uint8_t> big = frame(1920, 1080);
    // A 1920 by 1080 frame is past the encoder's size, so the save returns -22 and writes no file.
    EXPECT_EQ(image_save_yuv_data_to_jpeg_file(big.data(), "/media/flash/big.jpg", 1920, 1080), -22);
    EXPECT_NE(stat(host("/media/flash/big.jpg").c_str(), &st), 0);

    // A fault injected into the encoder's process step makes the save return -12 with no file left
    // behind.
    codec_engine_inject_fault(CE_FAULT_PROCESS);
    EXPECT_EQ(image_save_yuv_data_to_jpeg_file(f.data(), "/media/flash/x.jpg", 320, 240), -12);
    EXPECT_NE(stat(host("/media/flash/x.jpg").c_str(), &st), 0);
    EXPECT_EQ(codec_engine_get_counts().cmem_buffers_out, buffers_before) << "the output buffer is freed on every path";
}

TEST(display_text_test, PathsAsDisplayTexts)
{
    struct row {
        const char *path;
        size_t out_len;
        const char *text;
    };
    // Rows give a path, the output buffer size and the expected text. A leading sdcard or internal
    // component gets its display name, separators become " / ", empty components are skipped and
    // only the last extension is dropped ("a.b.cube" gives "a.b"). Separators alone read
    // "unknown", while empty or null input gives an empty text. The small-buffer rows check the
    // cut: with 4 bytes only 3 characters of the first name survive.
    const row rows[] = {
        {"sdcard/looks/Day.cube", 64, "SD Card / looks / Day"},
        {"internal/created/My Look.brm", 64, "KT9 / created / My Look"},
        {"/default_log_correction//a.b.cube", 64, "default_log_correction / a.b"},
        {"///", 64, "unknown"},
        {"", 64, ""},
        {nullptr, 64, ""},
        {"Day.cube", 64, "Day"},
        // Whole components only, 2 characters short of the buffer.
        {"sdcard/aaaa/bbbb/cccc.cube", 24, "SD Card / aaaa / bbbb"},
        {"sdcard/aaaa/bbbb.x/cccc.cube", 26, "SD Card / aaaa / bbbb"},
        {"sdcard/a", 4, "SD "},
    };
    for (const row &r : rows) {
        // Pre-filling with 'X' makes a missing terminator show up as a mismatch.
        std::vector<char> out(r.out_len, 'X');
        path_to_display_str(r.path, out.data(), out.size());
        EXPECT_STREQ(out.data(), r.text) << (r.path ? r.path : "(null)");
    }
}

TEST(display_text_test, FullMediumIsNamedOnlyForItsOwnPaths)
{
    struct row {
        const char *path;
        const char *text;
    };
    // Only /media/sdcard and /media/flash, or paths below them, get a message. Names that merely
    // begin the same way (sdcard2, flashy) give null, and so does a null path.
    const row rows[] = {
        {"/media/sdcard/kt9.cnf", "The SD card is full."},
        {"/media/sdcard", "The SD card is full."},
        {"/media/flash/kt9.cnf", "The internal flash is full."},
        {"/media/sdcard2/kt9.cnf", nullptr},
        {"/media/flashy", nullptr},
        {"/tmp/x", nullptr},
        {nullptr, nullptr},
    };
    for (const row &r : rows)
        EXPECT_STREQ(storage_full_text(r.path), r.text) << (r.path ? r.path : "(null)");
}

TEST(display_text_test, Ratios)
{
    struct row {
        int num, den;
        const char *text;
    };
    // In these rows three significant digits are kept with trailing zeros dropped: 16/9 = 1.777…
    // gives 1.78, 100/3 gives 33.3, 1000/3 gives 333, 15/10 gives 1.5 and 2/1 gives 2.
    const row rows[] = {{235, 100, "2.35:1"}, {15, 10, "1.5:1"},  {2, 1, "2:1"},
                        {16, 9, "1.78:1"},    {1000, 3, "333:1"}, {100, 3, "33.3:1"}};
    for (const row &r : rows) {
        char out[32];
        ratio_to_str(out, sizeof(out), r.num, r.den);
        EXPECT_STREQ(out, r.text) << r.num << "/" << r.den;
    }
    char small[4];
    // Four bytes leave room for three characters plus the terminator.
    ratio_to_str(small, sizeof(small), 235, 100);
    EXPECT_EQ(strlen(small), 3u) << "cut, terminated";
}

} // namespace
