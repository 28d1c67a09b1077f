/*
 * Checks the LUT-bypass mask encoder. lut_bypass_mask_set_width starts a mask, rectangles are
 * added to it (up to 32), and render writes 12-bit run codes in raster order, two to every three
 * bytes. Bit 11 marks a run inside a rectangle, and bits 10-0 hold the length minus 1. Once the
 * picture's runs are written, 0x7FF codes fill the rest of the buffer. Render returns 1 when the
 * runs fit and 0 when they do not.
 */
#include "app/color/lut_bypass_mask.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// 4608 bytes hold 4608 / 3 × 2 = 3072 codes.
constexpr size_t kMask = 4608;

std::vector<unsigned> codes(const std::vector<uint8_t> &buf)
{
    std::vector<unsigned> c;
    for (size_t i = 0; i + 2 < buf.size(); i += 3) {
        c.push_back((buf[i] << 4) | (buf[i + 1] >> 4));
        c.push_back(((buf[i + 1] & 0xF) << 8) | buf[i + 2]);
    }
    return c;
}

struct render_result {
    int rc;
    std::vector<unsigned> codes;
};

// Setting the width starts a new mask, so each call renders only its own rectangles. The 0xAA fill
// shows any byte that is left unwritten.
render_result render(std::initializer_list<rect_t> rects, int width = 1280, size_t len = kMask)
{
    lut_bypass_mask_set_width(width);
    for (const auto &r : rects)
        lut_bypass_mask_add_rect(&r);
    std::vector<uint8_t> buf(len, 0xAA);
    int rc = lut_bypass_mask_render(buf.data(), buf.size());
    return {rc, codes(buf)};
}

} // namespace

TEST(lut_bypass_mask, empty_mask_is_all_padding)
{
    lut_bypass_mask_set_width(1280);
    std::vector<uint8_t> buf(kMask);
    ASSERT_EQ(1, lut_bypass_mask_render(buf.data(), buf.size()));
    for (size_t i = 0; i < kMask; i += 3) {
        // Each group is 7F F7 FF, two 0x7FF codes, meaning outside runs of 2048 pixels.
        ASSERT_EQ(0x7F, buf[i]);
        ASSERT_EQ(0xF7, buf[i + 1]);
        ASSERT_EQ(0xFF, buf[i + 2]);
    }
}

TEST(lut_bypass_mask, runs_of_rectangles)
{
    struct fixture {
        const char *name;
        render_result r;
        std::vector<unsigned> head;
    };
    // Worked examples: "two lines" gives 1379 = 1280 + 100 − 1, then 20 inside, then 1259 for the
    // 1160 + 100 pixels to the next line's x 100. "Full-width lines merge" gives 3840 inside
    // pixels, split into 2048 and 1792. "Above the picture" keeps only row 0.
    const fixture cases[] = {
        {"full line", render({{{0, 0}, {1280, 1}}}), {0xCFF, 0x7FF}},
        {"touching", render({{{10, 0}, {10, 1}}, {{20, 0}, {10, 1}}}), {0x009, 0x813, 0x7FF}},
        {"overlapping", render({{{10, 0}, {15, 1}}, {{20, 0}, {10, 1}}}), {0x009, 0x813, 0x7FF}},
        {"two lines", render({{{100, 1}, {20, 2}}}), {1379, 0x813, 1259, 0x813, 0x7FF}},
        {"full-width lines merge",
         render({{{0, 1}, {1280, 3}}}),
         {1279, 0x800 | 2047, 0x800 | (3840 - 2048 - 1), 0x7FF}},
        {"wider than the line", render({{{1200, 0}, {500, 1}}}), {1199, 0x800 | 79, 0x7FF}},
        {"left of 0", render({{{-10, 0}, {30, 1}}}), {0x800 | 19, 0x7FF}},
        {"above the picture", render({{{5, -3}, {10, 4}}}), {4, 0x809, 0x7FF}},
        {"fully above", render({{{5, -3}, {10, 3}}}), {0x7FF, 0x7FF}},
        {"below is not clipped", render({{{0, 900}, {4, 1}}}, 1280), {0x7FF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(1, c.r.rc);
        ASSERT_GE(c.r.codes.size(), c.head.size());
        for (size_t i = 0; i < c.head.size(); i++)
            EXPECT_EQ(c.head[i], c.r.codes[i]) << i;
    }
    // Below the picture: 900 lines of outside runs first, then the run.
    render_result below = render({{{0, 900}, {4, 1}}});
    size_t i = 0;
    int64_t outside = 0;
    // Outside codes are added up until the first inside code. Rows 0-899 come to 900 × 1280
    // pixels, and 0x803 is the 4-pixel run.
    while (!(below.codes[i] & 0x800))
        outside += below.codes[i++] + 1;
    EXPECT_EQ(900 * 1280, outside);
    EXPECT_EQ(0x803u, below.codes[i]);
}

TEST(lut_bypass_mask, thirty_third_rectangle_is_refused)
{
    lut_bypass_mask_set_width(1280);
    for (int i = 0; i < 32; i++) {
        rect_t r{{i * 10, 0}, {5, 1}};
        ASSERT_EQ(1, lut_bypass_mask_add_rect(&r));
    }
    rect_t extra{{1000, 0}, {5, 1}};
    EXPECT_EQ(0, lut_bypass_mask_add_rect(&extra));
    std::vector<uint8_t> buf(kMask);
    ASSERT_EQ(1, lut_bypass_mask_render(buf.data(), buf.size()));
    std::vector<unsigned> c = codes(buf);
    // Each rectangle gives an inside code of 5 (0x804) and an outside gap, so rectangle 31 is
    // c[62]. Had the 33rd been kept, c[64] would be its 0x804 at x 1000.
    EXPECT_EQ(0x804u, c[0]);
    EXPECT_EQ(0x804u, c[62]);
    EXPECT_EQ(0x7FFu, c[64]); // the 33rd is not there

    // Rendering uses the rectangles up, but they count until the next mask
    // starts.
    EXPECT_EQ(0, lut_bypass_mask_add_rect(&extra));
    lut_bypass_mask_set_width(1280);
    EXPECT_EQ(1, lut_bypass_mask_add_rect(&extra));
}

TEST(lut_bypass_mask, overflow_and_tiny_buffers)
{
    // Every other pixel of 40 lines: more runs than 3072 codes.
    lut_bypass_mask_set_width(1280);
    for (int i = 0; i < 32; i++) {
        // Thirty-two 1-pixel rectangles on every other pixel need 65 codes a line over 200 lines.
        // That is far more than 3072, so render returns 0.
        rect_t r{{i * 2, 0}, {1, 200}};
        lut_bypass_mask_add_rect(&r);
    }
    std::vector<uint8_t> buf(kMask);
    EXPECT_EQ(0, lut_bypass_mask_render(buf.data(), buf.size()));
    std::vector<unsigned> c = codes(buf);
    EXPECT_EQ(0u, c.back() & 0x800);

    // A buffer too small for one code is refused without being touched.
    lut_bypass_mask_set_width(1280);
    uint8_t tiny[2] = {0xAA, 0xAA};
    EXPECT_EQ(0, lut_bypass_mask_render(tiny, 1));
    EXPECT_EQ(0xAA, tiny[0]);
    EXPECT_EQ(0, lut_bypass_mask_render(nullptr, 4608));
    // Two bytes hold one code.
    EXPECT_EQ(1, lut_bypass_mask_render(tiny, 2));
    EXPECT_EQ(0x7F, tiny[0]);
    EXPECT_EQ(0xFA, tiny[1]);
}
