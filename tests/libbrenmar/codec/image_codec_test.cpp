#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>

#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"
#include "sim_fixture.h"

namespace
{

constexpr int kW = 1280, kH = 720;
constexpr uint8_t kGuard = 0xA5;

// A smooth studio-range test picture: luma and chroma ramps in both
// directions, the kind of content JPEG keeps well.
void fill_picture(uint8_t *p, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uint8_t *q = p + (static_cast<size_t>(y) * w + x) * 2;
            q[0] = static_cast<uint8_t>(16 + (x * 224) / w);
            q[1] = static_cast<uint8_t>(16 + ((x + y) * 219) / (w + h));
            q[2] = static_cast<uint8_t>(16 + (y * 224) / h);
            q[3] = static_cast<uint8_t>(16 + ((x + 1 + y) * 219) / (w + h));
        }
}

double psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i)
        se += (a[i] - b[i]) * (a[i] - b[i]);
    return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

struct jpeg_header {
    int width = 0, height = 0, y_h_samp = 0, restart = 0, components = 0;
};

struct test_err {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

jpeg_header read_header(const uint8_t *data, size_t size)
{
    jpeg_header out;
    jpeg_decompress_struct d;
    test_err err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { longjmp(static_cast<test_err *>(static_cast<void *>(c->err))->jump, 1); };
    jpeg_create_decompress(&d);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&d, data, size);
        jpeg_read_header(&d, TRUE);
        out = {static_cast<int>(d.image_width), static_cast<int>(d.image_height), d.comp_info[0].h_samp_factor,
               static_cast<int>(d.restart_interval), d.num_components};
    }
    jpeg_destroy_decompress(&d);
    return out;
}

// A JPEG of libjpeg's own: `setup` adjusts the compressor after its
// defaults, `fill` gives each row's samples.
std::vector<uint8_t> compress_jpeg(int w, int h, bool grey, const std::function<void(jpeg_compress_struct &)> &setup,
                                   const std::function<void(std::vector<uint8_t> &row, unsigned y)> &fill)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    setup(c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    while (c.next_scanline < c.image_height) {
        fill(row, c.next_scanline);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    free(mem);
    return out;
}

// A JPEG the monitor's encoder cannot make: another size or colour layout.
std::vector<uint8_t> plain_jpeg(int w, int h, bool grey)
{
    return compress_jpeg(
        w, h, grey, [](jpeg_compress_struct &) {},
        [](std::vector<uint8_t> &row, unsigned) { std::fill(row.begin(), row.end(), 200); });
}

// A noisy picture in any sampling libjpeg writes: luma factors h x v over
// chroma at 1 x 1, or grey.
std::vector<uint8_t> sampled_jpeg(int w, int h, int y_h, int y_v, bool grey)
{
    uint32_t seed = 99991;
    return compress_jpeg(
        w, h, grey,
        [&](jpeg_compress_struct &c) {
            jpeg_set_quality(&c, 85, TRUE);
            if (!grey) {
                c.comp_info[0].h_samp_factor = y_h;
                c.comp_info[0].v_samp_factor = y_v;
            }
        },
        [&](std::vector<uint8_t> &row, unsigned y) {
            for (size_t i = 0; i < row.size(); ++i) {
                seed = seed * 1664525u + 1013904223u;
                row[i] = static_cast<uint8_t>((i * 7 + y * 3) % 256 / 2 + (seed >> 25));
            }
        });
}

// The picture as the decoder's upsampled scanlines give it: each chroma
// sample repeated over the pixels it covers, then each pixel pair's two
// chroma values averaged (rounding up) into the pair's word.
std::vector<uint8_t> upsampled_422(const std::vector<uint8_t> &file)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    const bool grey = d.jpeg_color_space == JCS_GRAYSCALE;
    d.out_color_space = grey ? JCS_GRAYSCALE : JCS_YCbCr;
    d.do_fancy_upsampling = FALSE;
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    const int w = static_cast<int>(d.output_width), comps = d.output_components, even_w = (w + 1) / 2 * 2;
    std::vector<uint8_t> line(static_cast<size_t>(w) * comps), out(static_cast<size_t>(even_w) * d.output_height * 2);
    while (d.output_scanline < d.output_height) {
        uint8_t *dst = &out[static_cast<size_t>(d.output_scanline) * even_w * 2];
        JSAMPROW r = line.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < even_w; x += 2) {
            const uint8_t *p0 = &line[static_cast<size_t>(x) * comps];
            const uint8_t *p1 = &line[static_cast<size_t>(x + 1 < w ? x + 1 : x) * comps];
            dst[2 * x] = grey ? 128 : static_cast<uint8_t>((p0[1] + p1[1] + 1) / 2);
            dst[2 * x + 1] = p0[0];
            dst[2 * x + 2] = grey ? 128 : static_cast<uint8_t>((p0[2] + p1[2] + 1) / 2);
            dst[2 * x + 3] = p1[0];
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

class image_codec_test : public sim_test
{
protected:
    void SetUp() override
    {
        buffer_memory_init();
        enc_ = image_encoder_init();
        dec_ = image_decoder_init();
        ASSERT_NE(enc_, nullptr);
        ASSERT_NE(dec_, nullptr);
        in_ = static_cast<uint8_t *>(buffer_alloc(kW * kH * 2));
        out_ = static_cast<uint8_t *>(buffer_alloc(kW * kH * 2));
        ASSERT_NE(in_, nullptr);
        ASSERT_NE(out_, nullptr);
        fill_picture(in_, kW, kH);
    }
    void TearDown() override
    {
        buffer_free(in_, kW * kH * 2);
        buffer_free(out_, kW * kH * 2);
        image_encoder_uninit(enc_);
        image_decoder_uninit(dec_);
    }

    int encode() { return image_encoder_process_buffer(enc_, 90, kW, kH, in_, out_, kW * kH * 2); }

    // Decodes the file and checks it against libjpeg's own decode of it,
    // naming the first byte that differs.
    void expect_the_librarys_picture(std::vector<uint8_t> &file)
    {
        const std::vector<uint8_t> expected = upsampled_422(file);
        std::vector<uint8_t> dst(expected.size(), kGuard);
        int w = 0, h = 0;
        ASSERT_EQ(image_decoder_process_buffer(dec_, file.data(), static_cast<int>(file.size()), dst.data(),
                                               static_cast<int>(dst.size()), &w, &h),
                  0);
        const auto differs = std::mismatch(dst.begin(), dst.end(), expected.begin()).first;
        EXPECT_TRUE(differs == dst.end()) << "first difference at byte " << (differs - dst.begin());
    }

    image_encoder *enc_ = nullptr;
    image_decoder *dec_ = nullptr;
    uint8_t *in_ = nullptr;
    uint8_t *out_ = nullptr;
};

TEST_F(image_codec_test, RoundTripKeepsSizeSamplingAndPicture)
{
    int n = encode();
    ASSERT_GT(n, 1000);
    EXPECT_LT(n, kW * kH);
    EXPECT_EQ(out_[0], 0xFF);
    EXPECT_EQ(out_[1], 0xD8);
    EXPECT_EQ(out_[n - 2], 0xFF);
    EXPECT_EQ(out_[n - 1], 0xD9);
    jpeg_header h = read_header(out_, static_cast<size_t>(n));
    EXPECT_EQ(h.width, kW);
    EXPECT_EQ(h.height, kH);
    EXPECT_EQ(h.components, 3);
    EXPECT_EQ(h.y_h_samp, 2); // 4:2:2
    EXPECT_EQ(h.restart, 84);

    std::vector<uint8_t> decoded(kW * kH * 2 + 64, kGuard);
    int w = 0, hh = 0;
    // The image loader hands over its whole input buffer, not the file's length.
    ASSERT_EQ(image_decoder_process_buffer(dec_, out_, kW * kH * 2, decoded.data(), kW * kH * 2, &w, &hh), 0);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(hh, kH);
    EXPECT_GT(psnr(in_, decoded.data(), kW * kH * 2), 38.0);
    EXPECT_EQ(decoded[kW * kH * 2], kGuard);
}

TEST_F(image_codec_test, EncoderRefusesWhatItCannotHold)
{
    // 64 bytes of room cannot hold the file: a failure, nothing written
    // beyond the room, and the encoder still works afterwards.
    std::memset(out_, kGuard, 256);
    EXPECT_EQ(image_encoder_process_buffer(enc_, 90, kW, kH, in_, out_, 64), -1);
    EXPECT_TRUE(log_.has("IMGENC: Unable to process jpeg\n"));
    for (int i = 64; i < 256; ++i)
        ASSERT_EQ(out_[i], kGuard) << i;

    // Beyond the 800 lines the encoder was created for.
    EXPECT_EQ(image_encoder_process_buffer(enc_, 90, 1280, 802, in_, out_, kW * kH * 2), -1);
    EXPECT_TRUE(log_.has("IMGENC: Unable to set params: -1\n"));

    EXPECT_GT(encode(), 0);
}

TEST_F(image_codec_test, DecoderRefusesBadFilesWithoutWritingPastTheOutput)
{
    int n = encode();
    ASSERT_GT(n, 0);
    std::vector<uint8_t> good(out_, out_ + n);
    std::vector<uint8_t> corrupt = good;
    for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = 0xFF; // markers in the middle of the scan
    std::vector<uint8_t> truncated(good.begin(), good.begin() + n / 2);
    std::vector<uint8_t> garbage(4096, 0x42);
    std::vector<uint8_t> too_big = plain_jpeg(2000, 1000, false);

    struct {
        const char *name;
        std::vector<uint8_t> *file;
        int out_size;
    } cases[] = {
        {"corrupt", &corrupt, kW * kH * 2},           {"truncated", &truncated, kW * kH * 2},
        {"garbage", &garbage, kW * kH * 2},           {"2000x1000", &too_big, kW * kH * 2},
        {"output too small", &good, kW * kH * 2 - 2},
    };
    for (auto &c : cases) {
        log_.clear();
        std::vector<uint8_t> in(c.file->begin(), c.file->end());
        std::vector<uint8_t> dst(static_cast<size_t>(c.out_size) + 4096, kGuard);
        int w = -5, h = -5;
        EXPECT_EQ(
            image_decoder_process_buffer(dec_, in.data(), static_cast<int>(in.size()), dst.data(), c.out_size, &w, &h),
            -1)
            << c.name;
        EXPECT_EQ(w, -5) << c.name;
        EXPECT_TRUE(log_.has("IMGDEC: Unable to process jpeg: 0xffffffff\n")) << c.name;
        for (size_t i = static_cast<size_t>(c.out_size); i < dst.size(); ++i)
            ASSERT_EQ(dst[i], kGuard) << c.name << " at " << i;
    }
    // The instance stays usable after failures.
    int w = 0, h = 0;
    EXPECT_EQ(image_decoder_process_buffer(dec_, good.data(), n, out_, kW * kH * 2, &w, &h), 0);
    EXPECT_EQ(w, kW);
}

TEST_F(image_codec_test, GreyAndOddWidthPicturesBecomeEvenPairs)
{
    std::vector<uint8_t> grey = plain_jpeg(33, 8, true);
    std::vector<uint8_t> dst(34 * 8 * 2 + 16, kGuard);
    int w = 0, h = 0;
    ASSERT_EQ(
        image_decoder_process_buffer(dec_, grey.data(), static_cast<int>(grey.size()), dst.data(), 34 * 8 * 2, &w, &h),
        0);
    EXPECT_EQ(w, 34);
    EXPECT_EQ(h, 8);
    for (int i = 0; i < 34 * 8; i += 2) {
        EXPECT_EQ(dst[2 * i], 128);
        EXPECT_NEAR(dst[2 * i + 1], 200, 2);
        EXPECT_EQ(dst[2 * i + 2], 128);
    }
    EXPECT_EQ(dst[34 * 8 * 2], kGuard);
}

// Whatever way the decoder takes to the interleaved picture, it gives the
// upsampled scanlines' picture bit for bit: every sampling, odd sizes,
// heights that end inside a row of blocks, and an
// output that does not start on a word.
TEST_F(image_codec_test, DecodedPicturesMatchTheUpsampledScanlines)
{
    struct {
        int w, h, y_h, y_v;
        bool grey;
        size_t offset;
    } cases[] = {
        {1280, 720, 2, 1, false, 0}, // the monitor's own 4:2:2
        {37, 21, 2, 1, false, 0},    {38, 19, 2, 2, false, 0}, {37, 9, 1, 1, false, 0},
        {36, 23, 1, 2, false, 0},    {41, 17, 4, 1, false, 0}, {33, 17, 1, 1, true, 0},
        {70, 30, 2, 2, false, 0},    {38, 16, 2, 1, false, 2}, {37, 18, 1, 1, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", luma " << c.y_h << " x " << c.y_v
                                        << (c.grey ? ", grey" : "") << ", output at +" << c.offset);
        std::vector<uint8_t> file = sampled_jpeg(c.w, c.h, c.y_h, c.y_v, c.grey);
        const std::vector<uint8_t> expected = upsampled_422(file);
        std::vector<uint8_t> dst(c.offset + expected.size() + 16, kGuard);
        int w = 0, h = 0;
        ASSERT_EQ(image_decoder_process_buffer(dec_, file.data(), static_cast<int>(file.size()), dst.data() + c.offset,
                                               static_cast<int>(expected.size()), &w, &h),
                  0);
        EXPECT_EQ(w, (c.w + 1) / 2 * 2);
        EXPECT_EQ(h, c.h);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dst.begin() + static_cast<ptrdiff_t>(c.offset)));
        EXPECT_EQ(dst[c.offset + expected.size()], kGuard);
        if (c.offset) {
            EXPECT_EQ(dst[0], kGuard);
        }
    }
}

// Blocks without AC coefficients at every level of each component, under
// quantizers from the finest to coarse ones whose rounded DC leaves the
// sample range, and blocks of one frequency at each of the 64: the decode
// gives what the library's own inverse DCT does.
TEST_F(image_codec_test, FlatBlocksDecodeAsTheLibrarysInverseDctGivesThem)
{
    // Each 16 x 16 area holds whole blocks of every component at any of
    // these samplings. The first 256 are one colour each; in the last 64
    // each luma block is one cosine of the 64, over flat chroma.
    constexpr int kAreasW = 16, kAreasH = 20, kPicW = kAreasW * 16, kPicH = kAreasH * 16;
    struct {
        int y_h, y_v;
        bool grey;
    } samplings[] = {{2, 1, false}, {1, 1, false}, {2, 2, false}, {1, 1, true}};
    const int qualities[] = {100, 97, 90, 50, 10, 1};
    for (const auto &s : samplings) {
        for (int quality : qualities) {
            SCOPED_TRACE(testing::Message()
                         << "luma " << s.y_h << " x " << s.y_v << (s.grey ? ", grey" : "") << ", quality " << quality);
            std::vector<uint8_t> file = compress_jpeg(
                kPicW, kPicH, s.grey,
                [&](jpeg_compress_struct &c) {
                    jpeg_set_quality(&c, quality, FALSE);
                    if (!s.grey) {
                        c.in_color_space = JCS_YCbCr;
                        c.comp_info[0].h_samp_factor = s.y_h;
                        c.comp_info[0].v_samp_factor = s.y_v;
                    }
                },
                [&](std::vector<uint8_t> &row, unsigned y) {
                    for (int x = 0; x < kPicW; ++x) {
                        const int area = static_cast<int>(y) / 16 * kAreasW + x / 16;
                        int luma = area;
                        if (area >= 256) {
                            const int u = (area - 256) % 8, v = (area - 256) / 8;
                            luma = static_cast<int>(std::lround(128 + 60 * std::cos((2 * (x % 8) + 1) * u * M_PI / 16) *
                                                                          std::cos((2 * (y % 8) + 1) * v * M_PI / 16)));
                        }
                        if (s.grey) {
                            row[static_cast<size_t>(x)] = static_cast<uint8_t>(luma);
                            continue;
                        }
                        uint8_t *p = &row[static_cast<size_t>(x) * 3];
                        p[0] = static_cast<uint8_t>(luma);
                        p[1] = static_cast<uint8_t>(255 - area % 256);
                        p[2] = static_cast<uint8_t>(area * 7);
                    }
                });
            expect_the_librarys_picture(file);
        }
    }
}

// The shortcut looks for flat blocks in a component only while they are
// there to be found: everywhere in a picture of plain areas, hardly at all
// in noise, again where plain areas follow noise further down, and in the
// plain chroma under busy luma; the picture is the library's whichever way
// each block went.
TEST_F(image_codec_test, FlatBlocksAreLookedForWhereThePictureHasThem)
{
    // 4:2:2 in 64 rows of blocks: 4096 luma blocks and 2048 of each chroma.
    constexpr int kSide = 512;
    constexpr long kLuma = 4096, kChroma = 4096, kAll = kLuma + kChroma;
    enum part { kPlain, kNoise };
    struct {
        const char *name;
        part top_luma, top_chroma, bottom_luma, bottom_chroma;
        long looked_at_most, filled_at_least, filled_at_most;
    } cases[] = {
        {"plain areas", kPlain, kPlain, kPlain, kPlain, kAll, kAll, kAll},
        {"noise", kNoise, kNoise, kNoise, kNoise, kAll / 4, 0, 0},
        // Past the middle at most 16 rows of blocks go unseen: 16 of the 32 are filled.
        {"noise over plain areas", kNoise, kNoise, kPlain, kPlain, kAll * 3 / 4, kAll / 4, kAll / 2},
        {"busy luma over plain chroma", kNoise, kPlain, kNoise, kPlain, kChroma + kLuma / 4, kChroma, kChroma},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t seed = 4242;
        auto noise = [&] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<uint8_t>(seed >> 24);
        };
        std::vector<uint8_t> file = compress_jpeg(
            kSide, kSide, false,
            [](jpeg_compress_struct &j) {
                jpeg_set_quality(&j, 90, TRUE);
                j.in_color_space = JCS_YCbCr;
                j.comp_info[0].h_samp_factor = 2;
                j.comp_info[0].v_samp_factor = 1;
            },
            [&](std::vector<uint8_t> &row, unsigned y) {
                const bool top = y < kSide / 2;
                for (int x = 0; x < kSide; ++x) {
                    const int area = static_cast<int>(y) / 16 * (kSide / 16) + x / 16;
                    uint8_t *p = &row[static_cast<size_t>(x) * 3];
                    p[0] = (top ? c.top_luma : c.bottom_luma) == kNoise ? noise()
                                                                        : static_cast<uint8_t>(16 + area * 37 % 220);
                    const bool busy = (top ? c.top_chroma : c.bottom_chroma) == kNoise;
                    p[1] = busy ? noise() : static_cast<uint8_t>(16 + area * 53 % 224);
                    p[2] = busy ? noise() : static_cast<uint8_t>(240 - area * 29 % 224);
                }
            });
        expect_the_librarys_picture(file);
        const codec_engine_flat_counts counts = codec_engine_get_flat_counts(dec_->dec);
        if (!counts.built)
            GTEST_SKIP() << "this build decodes every block through the library's public calls";
        EXPECT_LE(counts.looked, c.looked_at_most);
        EXPECT_GE(counts.filled, c.filled_at_least);
        EXPECT_LE(counts.filled, c.filled_at_most);
    }
}

// A file that ends after its luma scan, its colour components in no
// scan: the decoder gives what the library does (grey chroma), no crash.
TEST_F(image_codec_test, AFileWhoseColourScansAreMissingDecodesAsTheLibraryDoes)
{
    static const jpeg_scan_info kOnePerComponent[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    std::vector<uint8_t> file = compress_jpeg(
        64, 16, false,
        [](jpeg_compress_struct &c) {
            c.scan_info = kOnePerComponent;
            c.num_scans = 3;
        },
        [](std::vector<uint8_t> &row, unsigned y) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = static_cast<uint8_t>(i * 5 + y * 9);
        });
    // Cut at the second scan's marker, and end the file there.
    const uint8_t sos[] = {0xFF, 0xDA};
    auto first = std::search(file.begin(), file.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(first, file.end());
    auto second = std::search(first + 2, file.end(), std::begin(sos), std::end(sos));
    ASSERT_NE(second, file.end());
    file.erase(second, file.end());
    file.insert(file.end(), {0xFF, 0xD9});
    expect_the_librarys_picture(file);
}

TEST_F(image_codec_test, FailedStepsAreReportedWithTheCodecsMessages)
{
    codec_engine_inject_fault(CE_FAULT_GETBUFINFO);
    EXPECT_EQ(encode(), -1);
    EXPECT_TRUE(log_.has("IMGENC: Unable to get buf info\n"));

    int n = encode();
    ASSERT_GT(n, 0);
    codec_engine_inject_fault(CE_FAULT_PROCESS | CE_FAULT_GETSTATUS);
    std::vector<uint8_t> dst(kW * kH * 2);
    EXPECT_EQ(image_decoder_process_buffer(dec_, out_, n, dst.data(), kW * kH * 2, nullptr, nullptr), -1);
    EXPECT_TRUE(log_.has("IMGDEC: Unable to get decoding status\n"));

    codec_engine_inject_fault(CE_FAULT_PROCESS);
    EXPECT_EQ(image_decoder_process_buffer(dec_, out_, n, dst.data(), kW * kH * 2, nullptr, nullptr), -1);
    EXPECT_TRUE(log_.has("IMGDEC: Extended: 0x8000\n\n"));
}

TEST_F(image_codec_test, EnginesOpenOnceAndCodecsComeAndGo)
{
    codec_engine_counts before = codec_engine_get_counts();
    image_encoder *second = image_encoder_init();
    ASSERT_NE(second, nullptr);
    codec_engine_counts after = codec_engine_get_counts();
    EXPECT_EQ(after.engine_opens, before.engine_opens);
    EXPECT_EQ(after.codecs_alive, before.codecs_alive + 1);
    image_encoder_uninit(second);

    codec_engine_inject_fault(CE_FAULT_CREATE);
    EXPECT_EQ(image_decoder_init(), nullptr);
    EXPECT_TRUE(log_.has("Cannot open jpegdec\n"));
    EXPECT_EQ(codec_engine_get_counts().codecs_alive, before.codecs_alive);

    image_encoder_uninit(nullptr);
    image_decoder_uninit(nullptr);

    buffer_memory_init();
    buffer_memory_init();
    EXPECT_EQ(codec_engine_get_counts().cmem_inits, 1);
    EXPECT_EQ(codec_engine_get_counts().runtime_inits, 1);
}

TEST_F(image_codec_test, ContiguousPoolsRunOutAndRefill)
{
    // Two 3,072,000-byte pool buffers are in use by the fixture already;
    // the pool holds three.
    void *third = buffer_alloc(3000000);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 4096, 0u);
    EXPECT_EQ(buffer_alloc(3000000), nullptr);
    EXPECT_EQ(buffer_free(third, 3000000), 0);
    void *again = buffer_alloc(3000000);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(buffer_free(again, 3000000), 0);
    int local;
    EXPECT_EQ(buffer_free(&local, 4), -1);
    EXPECT_EQ(buffer_free(nullptr, 4), 0);
}

} // namespace
