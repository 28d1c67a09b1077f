#include <gtest/gtest.h>

#include <cstring>

#include "brenmar/display/cmat.h"
#include "brenmar/display/color_map.h"

namespace
{

bool same(const cmat_t &a, const cmat_t &b) { return memcmp(&a, &b, sizeof(a)) == 0; }

uint16_t packed_word(const cmat_t &m, int index)
{
    unsigned char bytes[CMAT_PACKED_SIZE];
    cmat_pack(&m, bytes);
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

TEST(color_map, ConversionsMatchTheFpgaLevels)
{
    struct {
        const char *what;
        int got, expected;
    } cases[] = {
        {"white luma stops at 234", rgb_to_y(255, 255, 255), 234},
        {"black luma", rgb_to_y(0, 0, 0), 16},
        {"blue Cb", rgb_to_cb(0, 0, 255), 239},
        {"red Cr", rgb_to_cr(255, 0, 0), 239},
        {"black red", ycbcr_to_r(16, 128, 128), 0},
        {"white green", ycbcr_to_g(235, 128, 128), 255},
        {"white blue", ycbcr_to_b(235, 128, 128), 254},
        {"far below clamps", ycbcr_to_r(-1000, 128, -1000), 0},
        {"far above clamps", rgb_to_y(1000, 1000, 1000), 255},
        {"small negative truncates to 0", ycbcr_to_g(16, 255, 255), 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(cmat, PackingRoundsGainsAndOffsets)
{
    cmat_t m = {{{131072, -32768, 76309, -16226768}, {0, 0, 0, 16 << 16}, {1, 15, 16, -1}}};
    EXPECT_EQ(packed_word(m, 0), 4096);   // 2.0
    EXPECT_EQ(packed_word(m, 1), 0xFC00); // -0.5
    EXPECT_EQ(packed_word(m, 2), 2385);   // the BT.709 luma gain
    EXPECT_EQ(packed_word(m, 3), 0xF088); // -247.601 code values
    // Offsets carry the FPGA's bias of two units (1/8 code value).
    EXPECT_EQ(packed_word(m, 7), 258); // 16 code values in 1/16 units
    EXPECT_EQ(packed_word(m, 11), 1);
    // Gains: half a step rounds up.
    EXPECT_EQ(packed_word(m, 8), 0);
    EXPECT_EQ(packed_word(m, 9), 0);
    EXPECT_EQ(packed_word(m, 10), 1);
}

TEST(cmat, InitialAdjustmentsGiveThePlainConversion)
{
    cmat_t m;
    cmat_build_screen(&m, cmat_brightness_value(50), cmat_gain_value(50), cmat_gain_value(50), cmat_hue_value(50));
    EXPECT_TRUE(same(m, CMAT_YCBCR709_TO_RGB));
    EXPECT_EQ(cmat_brightness_value(50), 65536);
    EXPECT_EQ(cmat_hue_value(0), -13107);
    EXPECT_EQ(cmat_hue_value(100), 13107);
    EXPECT_EQ(cmat_brightness_value(0), 49152);
}

TEST(cmat, ExtremeAdjustments)
{
    // No saturation: chroma is the constant 128, a grey picture.
    cmat_t grey;
    cmat_chroma_adjust(&grey, &CMAT_IDENTITY, 0, 0);
    const cmat_t expected = {{{65536, 0, 0, 0}, {0, 0, 0, 128 << 16}, {0, 0, 0, 128 << 16}}};
    EXPECT_TRUE(same(grey, expected));

    // No contrast: black, offsets included.
    cmat_t black;
    cmat_build_screen(&black, 65536, 0, 65536, 0);
    const cmat_t zero = {};
    EXPECT_TRUE(same(black, zero));

    // A hue angle of 0 leaves the matrix as it is; -72 degrees through the
    // low 16 bits of the negative angle equals +288 degrees.
    cmat_t rotated, wrapped;
    cmat_hue_rotate(&rotated, &CMAT_YCBCR709_TO_RGB, 0, 65536);
    EXPECT_TRUE(same(rotated, CMAT_YCBCR709_TO_RGB));
    cmat_hue_rotate(&rotated, &CMAT_YCBCR709_TO_RGB, -13107, 65536);
    cmat_hue_rotate(&wrapped, &CMAT_YCBCR709_TO_RGB, 65536 - 13107, 65536);
    EXPECT_TRUE(same(rotated, wrapped));
    EXPECT_FALSE(same(rotated, CMAT_YCBCR709_TO_RGB));

    // Full brightness adds 64 code values to Y before the conversion: grey
    // (Y 16) comes out 64 x 1.164 higher on every channel.
    cmat_t bright;
    cmat_build_screen(&bright, cmat_brightness_value(100), 65536, 65536, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bright.m[i][3] - CMAT_YCBCR709_TO_RGB.m[i][3], (76309LL * (64 << 16)) >> 16) << i;
}

TEST(cmat, EveryAdjustmentStaysInsideThePackedRange)
{
    // Gains of at most +-16 and offsets of at most +-2048 code values fit
    // the 16-bit words; a wrapped word would turn a colour inside out.
    for (int v : {0, 25, 50, 75, 100}) {
        for (int h : {0, 50, 100}) {
            cmat_t m;
            cmat_build_screen(&m, cmat_brightness_value(v), cmat_gain_value(100), cmat_gain_value(v),
                              cmat_hue_value(h));
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    EXPECT_LT(std::abs(m.m[i][j]), 16 << 16);
                EXPECT_LT(std::abs(m.m[i][3]), 2048 << 16);
            }
        }
    }
}

} // namespace
