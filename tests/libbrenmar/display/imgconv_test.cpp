/*
 * Checks the UYVY colour conversions and the UYVY flip against hand-worked words and against
 * straightforward integer reference formulas. Each UYVY word carries two pixels that share one U
 * and one V, so the helpers build a word from its four bytes and run it through a converter as a 2
 * x 1 picture. The exhaustive tests push every U, V and luma combination through a converter in
 * rows of 65536 words and compare each word with the reference. The flip and alignment tests check
 * that odd widths, unaligned buffers and in-place calls give exactly what an aligned call into a
 * separate buffer gives.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "brenmar/display/imgconv.h"
#include "sim_fixture.h"

namespace
{

// Puts U in the low byte, then Y0 and V, with Y1 in the top byte, so on a little-endian host the
// word's bytes lie in UYVY order. Each argument must fit in 0-255 or it spills into the next byte.
uint32_t uyvy(int u, int y0, int v, int y1) { return static_cast<uint32_t>(u | y0 << 8 | v << 16 | y1 << 24); }

// Runs one word through fn as a picture 2 pixels wide and 1 high. The memcpy in and out means the
// converter reads the word's bytes rather than its value.
uint32_t convert_one(void (*fn)(uint8_t *, int, int, uint8_t *), uint32_t word)
{
    uint8_t in[4], out[4];
    std::memcpy(in, &word, 4);
    fn(in, 2, 1, out);
    uint32_t result;
    std::memcpy(&result, out, 4);
    return result;
}

// White shows the rounding. With R=G=B=255, U comes out as (-1*255+128)>>8 = -1, plus 128 = 127. Y
// comes out as (220*255+128)>>8 = 219, plus 16 = 235.
TEST(imgconv_test, FullRangeToStudio709)
{
    struct {
        uint32_t in, out;
    } cases[] = {
        {uyvy(128, 0, 128, 0), uyvy(128, 16, 128, 16)},       // black
        {uyvy(128, 255, 128, 255), uyvy(127, 235, 128, 235)}, // white
        {uyvy(128, 0, 128, 255), uyvy(128, 16, 128, 235)},    // each Y its own
        {uyvy(0, 226, 149, 226), uyvy(16, 219, 138, 219)},    // yellow: U of 15 kept at 16
    };
    for (auto &c : cases)
        EXPECT_EQ(convert_one(imgconv_uyvy_jpeg_to_uyvy_rec709_studio, c.in), c.out) << std::hex << c.in;
}

// Full range BT.601 to studio BT.709 as plainly written: each pixel made
// RGB (rounded, limited to 0-255), then U and V from the first pixel.
uint32_t plain_jpeg_to_709(uint32_t word)
{
    const int u = static_cast<int>(word & 0xff) - 128, v = static_cast<int>(word >> 16 & 0xff) - 128;
    const int lumas[2] = {static_cast<int>(word >> 8 & 0xff), static_cast<int>(word >> 24)};
    int y[2] = {}, out_u = 0, out_v = 0;
    for (int i = 0; i < 2; ++i) {
        // The conversion factors are scaled by 256, and the added 128 makes each >> 8 below round
        // to nearest instead of truncating.
        const int l = 256 * lumas[i] + 128;
        const int r = std::clamp((l + 359 * v) >> 8, 0, 255), g = std::clamp((l - 88 * u - 183 * v) >> 8, 0, 255),
                  b = std::clamp((l + 454 * u) >> 8, 0, 255);
        y[i] = ((47 * r + 157 * g + 16 * b + 128) >> 8) + 16;
        if (i == 0) {
            // Only U gets a floor of 16, and the yellow case traces it. R=G=255 and B=0 give
            // (-113*255+128)>>8 = -113, plus 128 = 15, which is raised to 16.
            out_u = std::max(((-26 * r - 87 * g + 112 * b + 128) >> 8) + 128, 16);
            out_v = ((112 * r - 102 * g - 10 * b + 128) >> 8) + 128;
        }
    }
    return uyvy(out_u, y[0], out_v, y[1]);
}

// Every U, V and first luma, the second luma running the other way, through
// `convert` against the plain arithmetic of `reference`.
void expect_every_input_as(void (*convert)(uint8_t *, int, int, uint8_t *), uint32_t (*reference)(uint32_t))
{
    std::vector<uint32_t> in, out;
    // One outer pass per U keeps each batch at 65536 words rather than all 16.7 million at once.
    for (int u = 0; u < 256; ++u) {
        in.clear();
        for (int v = 0; v < 256; ++v)
            for (int y = 0; y < 256; ++y)
                in.push_back(uyvy(u, y, v, 255 - y));
        out.assign(in.size(), 0);
        // Width counts pixels, two per word, so one call at height 1 converts the whole 65536-word
        // batch.
        convert(reinterpret_cast<uint8_t *>(in.data()), static_cast<int>(in.size()) * 2, 1,
                reinterpret_cast<uint8_t *>(out.data()));
        // ASSERT_EQ stops at the first mismatch and prints the input word in hex.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], reference(in[i])) << std::hex << in[i];
    }
}

TEST(imgconv_test, FullRangeTo709MatchesThePlainArithmeticForEveryInput)
{
    expect_every_input_as(imgconv_uyvy_jpeg_to_uyvy_rec709_studio, plain_jpeg_to_709);
}

TEST(imgconv_test, Studio709ToFullRange)
{
    struct {
        uint32_t in, out;
    } cases[] = {
        {uyvy(128, 16, 128, 16), uyvy(128, 0, 128, 0)},
        {uyvy(128, 235, 128, 235), uyvy(128, 255, 128, 255)},
        {uyvy(240, 32, 117, 32), uyvy(255, 29, 107, 29)}, // blue: U of 256 stored as 255
    };
    for (auto &c : cases)
        EXPECT_EQ(convert_one(imgconv_uyvy_rec709_studio_to_uyvy_jpeg, c.in), c.out) << std::hex << c.in;

    // In place, over a whole picture.
    std::vector<uint32_t> picture(8, uyvy(128, 235, 128, 16));
    // A width of 4 pixels is two words per row, so height 4 covers all eight words, with the same
    // buffer as source and destination. Y0 of 235 must become 255 and Y1 of 16 must become 0.
    imgconv_uyvy_rec709_studio_to_uyvy_jpeg(reinterpret_cast<uint8_t *>(picture.data()), 4, 4,
                                            reinterpret_cast<uint8_t *>(picture.data()));
    for (uint32_t w : picture)
        EXPECT_EQ(w, uyvy(128, 255, 128, 0));
}

// Studio BT.709 to full range BT.601 as plainly written: each pixel made
// RGB (rounded, limited to 0-255), then Y of each pixel, U and V of the
// first, each rounded and limited to 255.
uint32_t plain_709_to_jpeg(uint32_t word)
{
    const int u = static_cast<int>(word & 0xff) - 128, v = static_cast<int>(word >> 16 & 0xff) - 128;
    const int lumas[2] = {static_cast<int>(word >> 8 & 0xff), static_cast<int>(word >> 24)};
    int y[2] = {}, out_u = 0, out_v = 0;
    for (int i = 0; i < 2; ++i) {
        // The studio offset of 16 is removed before the 298/256 stretch, so luma 16 maps to 0. The
        // added 128 makes each >> 8 round.
        const int l = 298 * (lumas[i] - 16) + 128;
        const int r = std::clamp((l + 459 * v) >> 8, 0, 255), g = std::clamp((l - 55 * u - 136 * v) >> 8, 0, 255),
                  b = std::clamp((l + 541 * u) >> 8, 0, 255);
        y[i] = (77 * r + 150 * g + 29 * b + 128) >> 8;
        if (i == 0) {
            // U and V are capped at 255 because 256 would not fit in a byte; the blue case in
            // Studio709ToFullRange reaches that cap for U.
            out_u = std::min(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128, 255);
            out_v = std::min(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128, 255);
        }
    }
    return uyvy(out_u, y[0], out_v, y[1]);
}

TEST(imgconv_test, Studio709ToFullRangeMatchesThePlainArithmeticForEveryInput)
{
    expect_every_input_as(imgconv_uyvy_rec709_studio_to_uyvy_jpeg, plain_709_to_jpeg);
}

TEST(imgconv_test, Studio601ToArgb)
{
    uint32_t in[2] = {uyvy(128, 16, 128, 235), uyvy(128, 126, 240, 126)};
    uint32_t out[4];
    // Two words make four pixels at height 1, giving four ARGB words with 0xaa in the alpha byte.
    // Both pixels of the second word share its U and V, which is why out[3] equals out[2].
    imgconv_uyvy_rec601_studio_to_rgb32_nonstudio_with_alpha(reinterpret_cast<uint8_t *>(in), 4, 1,
                                                             reinterpret_cast<uint8_t *>(out), 0xaa);
    EXPECT_EQ(out[0], 0xaa000000u);
    EXPECT_EQ(out[1], 0xaaffffffu);
    EXPECT_EQ(out[2], 0xaaff2580u);
    EXPECT_EQ(out[3], out[2]);
}

TEST(imgconv_test, RgbToStudio709Word)
{
    // The function returns a whole word with both lumas equal, so one RGB colour fills both
    // pixels.
    EXPECT_EQ(imgconv_rgb_to_uyvy_rec709_studio_pix(0, 0, 0), uyvy(128, 16, 128, 16));
    EXPECT_EQ(imgconv_rgb_to_uyvy_rec709_studio_pix(255, 255, 255), uyvy(127, 235, 128, 235));
    EXPECT_EQ(imgconv_rgb_to_uyvy_rec709_studio_pix(255, 0, 0), uyvy(102, 62, 239, 62));
    // Out-of-range colours stay inside the studio range.
    EXPECT_EQ(imgconv_rgb_to_uyvy_rec709_studio_pix(-500, -500, 2000), uyvy(240, 16, 30, 16));
}

TEST(imgconv_test, FlipMirrorsExactly)
{
    // 3 words by 2 rows, every word distinct.
    std::vector<uint32_t> src;
    for (int i = 0; i < 6; ++i)
        src.push_back(uyvy(10 + i, 20 + i, 30 + i, 40 + i));
    std::vector<uint32_t> out(6), back(6);

    // Here the width argument counts words: 3 words by 2 rows. With both flip flags zero, the flip
    // is a plain copy.
    imgconv_uyvy_flip(out.data(), src.data(), 3, 2, 0, 0);
    EXPECT_EQ(out, src);

    // Horizontal mirroring reverses the words in each row. It also swaps Y0 and Y1 within each
    // word, because the two pixels inside the word change order, while U and V stay where they
    // are.
    imgconv_uyvy_flip(out.data(), src.data(), 3, 2, 1, 0);
    EXPECT_EQ(out[0], uyvy(12, 42, 32, 22)); // last word of row 0, Y0 and Y1 swapped
    EXPECT_EQ(out[5], uyvy(13, 43, 33, 23));

    imgconv_uyvy_flip(out.data(), src.data(), 3, 2, 0, 1);
    EXPECT_EQ(out[0], src[3]);
    EXPECT_EQ(out[3], src[0]);

    // Both flips together send word 5 to word 0 with its lumas swapped. Applying both flips twice
    // gives the source back.
    imgconv_uyvy_flip(out.data(), src.data(), 3, 2, 1, 1);
    EXPECT_EQ(out[0], uyvy(15, 45, 35, 25));
    imgconv_uyvy_flip(back.data(), out.data(), 3, 2, 1, 1);
    EXPECT_EQ(back, src);

    // In place gives what a separate buffer gives.
    std::vector<uint32_t> same = src;
    imgconv_uyvy_flip(same.data(), same.data(), 3, 2, 1, 1);
    EXPECT_EQ(same, out);
}

TEST(imgconv_test, FlipMatchesAPlainMirrorAtAnyWidthAndAlignment)
{
    // Widths around the four-word steps, buffers that start off a word,
    // and a picture flipped onto itself.
    for (int w32 : {1, 3, 4, 5, 9})
        for (size_t offset : {0u, 1u, 2u})
            for (int flips = 1; flips < 4; ++flips) {
                // The values 1, 2 and 3 of flips select horizontal only, vertical only and both;
                // the no-flip copy is covered in the previous test.
                const int hflip = flips & 1, vflip = flips >> 1, h = 3;
                const size_t bytes = static_cast<size_t>(w32) * 4 * h;
                // Both buffers start 0-2 bytes into their vectors. out has one extra byte
                // prefilled with 0xee, so the check after the loops catches any write past the
                // picture's end.
                std::vector<uint8_t> src(bytes + offset), out(bytes + offset + 1, 0xee);
                for (size_t i = 0; i < bytes; ++i)
                    src[offset + i] = static_cast<uint8_t>(i * 7 + 1);
                imgconv_uyvy_flip(out.data() + offset, src.data() + offset, w32, h, hflip, vflip);
                std::vector<uint8_t> in_place = src;
                imgconv_uyvy_flip(in_place.data() + offset, in_place.data() + offset, w32, h, hflip, vflip);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w32; ++x) {
                        const uint8_t *s = &src[offset + (static_cast<size_t>(y) * w32 + x) * 4];
                        // This is where word (x, y) should land: its column mirrored when hflip is
                        // set and its row mirrored when vflip is set.
                        const size_t to =
                            offset + (static_cast<size_t>(vflip ? h - 1 - y : y) * w32 + (hflip ? w32 - 1 - x : x)) * 4;
                        // U and V stay; the lumas swap when mirrored.
                        const uint8_t expected[4] = {s[0], hflip ? s[3] : s[1], s[2], hflip ? s[1] : s[3]};
                        for (int b = 0; b < 4; ++b) {
                            ASSERT_EQ(out[to + b], expected[b]) << w32 << " " << offset << " " << flips;
                            ASSERT_EQ(in_place[to + b], expected[b]) << w32 << " " << offset << " " << flips;
                        }
                    }
                ASSERT_EQ(out[offset + bytes], 0xee);
            }
}

TEST(imgconv_test, ConversionsGiveTheSameAtAnyAlignment)
{
    // Word-aligned frames go a word at a time; anything else bytewise.
    std::vector<uint8_t> in(4 * 64 + 1);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint8_t>(i * 37 + 11);
    for (auto fn : {imgconv_uyvy_jpeg_to_uyvy_rec709_studio, imgconv_uyvy_rec709_studio_to_uyvy_jpeg}) {
        std::vector<uint8_t> aligned(4 * 64), shifted(4 * 64 + 1);
        // src is a fresh copy of the first 256 bytes. The shifted run writes to one byte past the
        // start of its buffer, so only the output is off by one.
        std::vector<uint8_t> src(in.begin(), in.begin() + 4 * 64);
        fn(src.data(), 128, 1, aligned.data());
        fn(in.data(), 128, 1, shifted.data() + 1);
        for (size_t i = 0; i < 64; ++i) {
            uint32_t word;
            std::memcpy(&word, &in[i * 4], 4);
            // Each word of the aligned batch must equal what convert_one produces for that word
            // alone, so the batch path and the single-word path agree.
            const uint32_t one = convert_one(fn, word);
            ASSERT_EQ(std::memcmp(&aligned[i * 4], &one, 4), 0) << i;
        }
        ASSERT_TRUE(std::equal(aligned.begin(), aligned.end(), shifted.begin() + 1));
    }
}

} // namespace
