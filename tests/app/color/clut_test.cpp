/*
 * Tests the fixed-point colour pipeline, where component values are 16.16 fixed point, as fx
 * produces. Step chains are built into packed lattices of 12-bit fields, and those fields are read
 * back point by point. The gains, levels and correction-table steps are checked against plain
 * 64-bit reference arithmetic over inputs at the edges of their range. The grade node and
 * look_apply are checked for their output range, for null input and for the order in which they
 * apply a look's nodes.
 */
#include "app/color/clut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/looks/look.h"

namespace
{

// The buffer is one byte longer than the lattice and filled with 0xEE, so a write past the end
// changes that sentinel; it is checked and then cut off.
std::vector<uint8_t> lattice(const clut_step_t *chain)
{
    std::vector<uint8_t> out(CLUT_LATTICE_BYTES + 1, 0xEE);
    clut_lattice_build(chain, out.data(), CLUT_LATTICE_SIZE);
    EXPECT_EQ(0xEE, out[CLUT_LATTICE_BYTES]); // nothing past the 3281 bytes
    out.resize(CLUT_LATTICE_BYTES);
    return out;
}

// A chain step gets the point's three components and its own argument; this one overwrites
// component 0 with the int32_t that arg points to.
void set_component(int32_t *rgb, const void *arg) { rgb[0] = *static_cast<const int32_t *>(arg); }

// Truncates toward zero: fx(1.5) is 98304 and fx(-0.5) is exactly -32768.
int32_t fx(double v) { return static_cast<int32_t>(v * 65536.0); }

} // namespace

// A chain ends at its first entry with a null function, so one terminator alone leaves every point
// at its lattice position.
TEST(clut_lattice, empty_chain_is_the_identity)
{
    const clut_step_t empty[] = {{nullptr, nullptr}};
    std::vector<uint8_t> out = lattice(empty);
    // 729 points times three 12-bit fields is 26244 bits, or 3280.5 bytes, rounded up to 3281.
    EXPECT_EQ(3281u, clut_packed_bytes(9));
    const uint8_t head[] = {0x04, 0x40, 0x00, 0x04, 0x40, 0x10, 0x04, 0x40, 0x00};
    EXPECT_EQ(0, memcmp(head, out.data(), sizeof(head)));
    const uint8_t tail[] = {0x04, 0x48, 0x80, 0x04, 0x08};
    EXPECT_EQ(0, memcmp(tail, out.data() + out.size() - 5, 5));
    // Point p has red index p % 9, green p / 9 % 9 and blue p / 81. The identity field is
    // 256*index + 4; for p = 10 that is 260, 260, 4.
    for (size_t p = 0; p < 729; p++) {
        unsigned f[3];
        clut_unpack_point(out.data(), p, f);
        ASSERT_EQ(256 * (p % 9) + 4, f[0]);
        ASSERT_EQ(256 * (p / 9 % 9) + 4, f[1]);
        ASSERT_EQ(256 * (p / 81) + 4, f[2]);
    }
    // A NULL chain is the empty chain too.
    EXPECT_EQ(out, lattice(nullptr));
}

TEST(clut_lattice, field_packing_limits)
{
    struct {
        double value;
        unsigned field;
    } cases[] = {{0.0, 4}, {256.0, 2052}, {383.0, 3068}, {400.0, 3071}, {-128.0, 0xC04}, {-200.0, 0xC00}, {-0.5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(c.field, clut_field(fx(c.value))) << c.value;

    int32_t big = fx(400.0);
    const clut_step_t chain[] = {{set_component, &big}, {nullptr, nullptr}};
    unsigned f[3];
    // Point 728 is the top corner (8,8,8). Red was set to 400.0 and clamps to 3071, while green
    // keeps its identity field 2052 for 256.0.
    clut_unpack_point(lattice(chain).data(), 728, f);
    EXPECT_EQ(3071u, f[0]);
    EXPECT_EQ(2052u, f[1]);
}

TEST(clut_steps, gains_levels_and_blue_only)
{
    // The gains are 16.16 values: 128 << 9 is 65536, or 1.0, so component 0 passes unchanged and
    // the other two, with gain 0, become 0.
    int32_t gains[3] = {128 << 9, 0, 0}; // blue only
    int32_t rgb[3] = {fx(100), fx(150), fx(200)};
    clut_step_gains(rgb, gains);
    EXPECT_EQ(fx(100), rgb[0]);
    EXPECT_EQ(0, rgb[1]);
    EXPECT_EQ(0, rgb[2]);

    // Display brightness 100: M 0.5 and A 2.0 lift black to 128 and keep
    // 256 at 256; 0: everything halved.
    int32_t bright[2] = {131072, 32768}, dark[2] = {65536, 32768};
    int32_t a[3] = {0, fx(256), fx(64)}, b[3] = {0, fx(256), fx(64)};
    // levels is {A, M}: the output is (c + (A - 1.0) * 256) * M. With A 2.0 and M 0.5 this gives
    // (0+256)/2 = 128, (256+256)/2 = 256 and (64+256)/2 = 160. With A 1.0 the offset is zero, so
    // dark only halves.
    clut_step_levels(a, bright);
    clut_step_levels(b, dark);
    EXPECT_EQ(fx(128), a[0]);
    EXPECT_EQ(fx(256), a[1]);
    EXPECT_EQ(fx(160), a[2]);
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(fx(128), b[1]);
    EXPECT_EQ(fx(32), b[2]);
}

// Far outside the picture range the product of offset value and gain takes
// more than 64 bits: it saturates, and a large value that fits is exact
// (rounded down, also below zero).
TEST(clut_steps, levels_at_the_limits_of_the_range)
{
    struct {
        int32_t in, offset, gain, out;
    } cases[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN},
        // (2^38 + 1) * -3 / 2^16 = -3 * 2^22 - 3 / 2^16
        {1, 65536 + (1 << 30), -3, -12582913},
        {1, 65536 + (1 << 30), 3, 12582912},
    };
    // The first three cases saturate. In the last two the sum 1 + 2^38 times ±3 fits in 64 bits;
    // flooring turns the fraction into -1 below zero and drops it above.
    for (auto &c : cases) {
        int32_t levels[2] = {c.offset, c.gain};
        int32_t rgb[3] = {c.in, c.in, c.in};
        clut_step_levels(rgb, levels);
        EXPECT_EQ(c.out, rgb[0]) << c.in << " " << c.offset << " " << c.gain;
        EXPECT_EQ(c.out, rgb[2]);
    }
}

TEST(clut_steps, levels_give_what_the_split_64_bit_product_gives)
{
    // The product of offset sum and gain split at 16 bits, saturated.
    auto plain = [](int32_t c, int32_t a, int32_t m) {
        // The sum is formed in 64 bits because (A - 65536) * 256 alone reaches about 2^39 for
        // extreme offsets.
        const int64_t x = c + (int64_t{a} - 65536) * 256;
        // Because (x >> 16) * m is whole, adding the shifted low part gives exactly floor(x*m /
        // 2^16) without a 96-bit product.
        const int64_t v = (x >> 16) * m + (((x & 0xffff) * m) >> 16);
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    };
    // Offsets whose sum stays in 32 bits and ones whose sum does not.
    const int32_t offsets[] = {
        65536, 0, 65535, 65537, 65536 + (1 << 23) - 1, 65536 - (1 << 23), 65536 + (1 << 23), INT32_MAX, INT32_MIN};
    const int32_t gains[] = {65536, 0, 1, -1, 32768, 98304, -65536, INT32_MAX, INT32_MIN};
    const int32_t inputs[] = {0, 1, -1, fx(128), fx(255), fx(256), -fx(300), INT32_MAX - 5, INT32_MAX, INT32_MIN};
    for (int32_t a : offsets)
        for (int32_t m : gains) {
            int32_t levels[2] = {a, m};
            for (int32_t in : inputs) {
                // Each lane gets a different input, so a mix-up between components would also
                // fail.
                int32_t rgb[3] = {in, -(in / 3), in / 7};
                const int32_t want[3] = {plain(rgb[0], a, m), plain(rgb[1], a, m), plain(rgb[2], a, m)};
                clut_step_levels(rgb, levels);
                ASSERT_TRUE(want[0] == rgb[0] && want[1] == rgb[1] && want[2] == rgb[2]) << a << " " << m << " " << in;
            }
        }
}

TEST(clut_correction, identity_table_and_negative_components)
{
    // Table 0 is the identity: 17 points per axis, and with shift 4 each cell spans 16.0, or 2^20
    // in 16.16.
    const clut_table_t *t = clut_correction_table(0);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(17, t->size);
    EXPECT_EQ(4, t->shift);
    for (int32_t v : {0, fx(1.5), fx(100.25), fx(255.0), fx(256.0)}) {
        int32_t rgb[3] = {v, fx(17), fx(200)};
        clut_step_correction(rgb, t);
        // The step reads the fraction as (v >> 4) & 0xFFFF, so the low four bits are lost.
        // fx(256.0) lands on the top index with fraction 0 and comes out unchanged.
        EXPECT_EQ(v & ~0xF, rgb[0]);
        EXPECT_EQ(fx(17), rgb[1]);
        EXPECT_EQ(fx(200), rgb[2]);
    }
    // Negative values stay on the first point: -1.0 must not come out as
    // +15.0.
    int32_t neg[3] = {fx(-1.0), fx(-200.0), INT32_MIN};
    clut_step_correction(neg, t);
    // A negative value gets index 0 and fraction 0, so it reads the first point, whose field 4
    // decodes to exactly 0.
    EXPECT_EQ(0, neg[0]);
    EXPECT_EQ(0, neg[1]);
    EXPECT_EQ(0, neg[2]);
    // Indices outside the table range, such as 6 and -1, give no table.
    EXPECT_EQ(nullptr, clut_correction_table(6));
    EXPECT_EQ(nullptr, clut_correction_table(-1));
}

// The correction step with 64-bit values throughout, as the 32-bit one must
// give it.
void plain_correction(int32_t *rgb, const clut_table_t *t)
{
    int n = t->size, index[3], next[3];
    int64_t frac[3];
    for (int c = 0; c < 3; c++) {
        // The integer cell index is the value shifted down by shift + 16; with shift 4, fx(40.0)
        // gives cell 2.
        int i = rgb[c] < 0 ? 0 : rgb[c] >> (t->shift + 16);
        index[c] = i > n - 1 ? n - 1 : i;
        // The position inside the cell, 16 bits; fx(40.0) gives 0x8000, halfway.
        frac[c] = rgb[c] < 0 ? 0 : (rgb[c] >> t->shift) & 0xFFFF;
        // At the top index next stays the same, so the upper corners repeat and nothing is read
        // past the table.
        next[c] = index[c] < n - 1 ? index[c] + 1 : index[c];
    }
    int64_t corner[8][3];
    for (int k = 0; k < 8; k++) {
        unsigned f[3];
        // The corner's point number is r + n*(g + n*b), and bits 0, 1 and 2 of k pick next for
        // red, green and blue.
        clut_unpack_point(t->data,
                          ((k & 1) ? next[0] : index[0]) +
                              n * (((k & 2) ? next[1] : index[1]) + n * ((k & 4) ? next[2] : index[2])),
                          f);
        for (int c = 0; c < 3; c++)
            corner[k][c] = (f[c] > 3071 ? int64_t{f[c]} - 4096 : int64_t{f[c]}) * 8192;
    }
    // The arithmetic shift floors, also for a descending b - a.
    auto lerp = [](int64_t a, int64_t b, int64_t f) { return a + (((b - a) * f) >> 16); };
    for (int c = 0; c < 3; c++) {
        int64_t f0 =
            lerp(lerp(corner[0][c], corner[1][c], frac[0]), lerp(corner[2][c], corner[3][c], frac[0]), frac[1]);
        int64_t f1 =
            lerp(lerp(corner[4][c], corner[5][c], frac[0]), lerp(corner[6][c], corner[7][c], frac[0]), frac[1]);
        // The 0.5 is subtracted to remove the +4 bias of the field, so 2052 comes out as exactly
        // 256.0.
        int64_t v = lerp(f0, f1, frac[2]) - 32768;
        rgb[c] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    }
}

// Neighbouring entries at the opposite ends of the field range.
void extremes(int32_t *rgb, const void *)
{
    // The parity of the component sum shifted by 20 bits makes neighbouring points alternate
    // between the two limits, and the + c also alternates the components within a point.
    const int32_t parity = (rgb[0] + rgb[1] + rgb[2]) >> 20;
    for (int c = 0; c < 3; c++)
        rgb[c] = (parity + c) & 1 ? INT32_MAX : INT32_MIN;
}

TEST(clut_correction, every_table_gives_what_the_plain_64_bit_arithmetic_gives)
{
    // One spare byte; the table is built with the chain like a lattice and read with shift 4, like
    // the real tables.
    std::vector<uint8_t> extreme_data(CLUT_TABLE_BYTES + 1);
    const clut_step_t chain[] = {{extremes, nullptr}, {nullptr, nullptr}};
    clut_lattice_build(chain, extreme_data.data(), CLUT_TABLE_SIZE);
    const clut_table_t extreme = {extreme_data.data(), CLUT_TABLE_SIZE, 4};
    std::vector<const clut_table_t *> tables = {&extreme};
    for (int i = 0; i < CLUT_TABLE_COUNT; i++)
        tables.push_back(clut_correction_table(i));

    // Every cell's edges and middle, below zero and past the top.
    std::vector<int32_t> values = {INT32_MIN, -1, fx(256.0), fx(256.0) + 1, fx(300.0), INT32_MAX};
    for (int i = 0; i < 17; i++)
        for (int32_t d : {0, 1, 15, 16, 0x7FFF0, 0xFFFEF, 0xFFFFF})
            values.push_back((i << 20) + d);
    // A fixed-seed linear congruential generator makes the third component repeatable; seed >> 7
    // is a non-negative value below 2^25.
    uint32_t seed = 26;
    for (size_t ti = 0; ti < tables.size(); ti++) {
        const clut_table_t *t = tables[ti];
        for (int32_t a : values)
            for (int32_t b : values) {
                seed = seed * 1103515245u + 12345u;
                const int32_t in[3] = {a, b, static_cast<int32_t>(seed >> 7)};
                int32_t want[3] = {in[0], in[1], in[2]}, got[3] = {in[0], in[1], in[2]};
                plain_correction(want, t);
                clut_step_correction(got, t);
                ASSERT_TRUE(want[0] == got[0] && want[1] == got[1] && want[2] == got[2])
                    << "table " << ti << ": " << a << " " << b << " " << in[2];
            }
    }
}

TEST(clut_correction, panel_tables_keep_black_and_table_one_meets_its_corners)
{
    for (int i = 0; i < CLUT_TABLE_COUNT; i++) {
        SCOPED_TRACE(i);
        unsigned f[3];
        // Field 4 decodes to 0.0, so every table maps black to black.
        clut_unpack_point(clut_correction_table(i)->data, 0, f);
        EXPECT_EQ(4u, f[0]);
        EXPECT_EQ(4u, f[1]);
        EXPECT_EQ(4u, f[2]);
        // White stays white-ish: every panel's white drive is near full.
        clut_unpack_point(clut_correction_table(i)->data, 17 * 17 * 17 - 1, f);
        EXPECT_GT(f[2], 1500u);
    }
    const uint8_t *t1 = clut_correction_table(1)->data;
    unsigned f[3];
    // This point number is also the top corner, 16 on each axis; point 16 below is full red with
    // green and blue at 0.
    clut_unpack_point(t1, 16 + 17 * 16 + 289 * 16, f);
    EXPECT_EQ(1512u, f[0]);
    EXPECT_EQ(1710u, f[1]);
    EXPECT_EQ(2050u, f[2]);
    clut_unpack_point(t1, 16, f);
    EXPECT_EQ(1552u, f[0]);
    EXPECT_EQ(218u, f[1]);
    EXPECT_EQ(508u, f[2]);
    // The tables differ from each other.
    for (int i = 1; i < CLUT_TABLE_COUNT; i++)
        for (int j = i + 1; j < CLUT_TABLE_COUNT; j++)
            EXPECT_NE(0, memcmp(clut_correction_table(i)->data, clut_correction_table(j)->data, CLUT_TABLE_BYTES));
}

// The colour spaces the OLED model's menu offers (Rec 709, DCI P3, Rec 601
// NTSC: tables 3, 4 and 5) all show a grey as that panel's grey; only the
// colours differ.
TEST(clut_correction, oled_colour_spaces_keep_the_panels_greys)
{
    const uint8_t *rec709 = clut_correction_table(3)->data;
    for (int t : {4, 5})
        for (int i = 1; i <= 16; i++) {
            SCOPED_TRACE(testing::Message() << "table " << t << ", grey " << i);
            // Point i + 17i + 289i has index i on all three axes, one grey per step; the tolerance
            // allows one field unit, 1/8 of a value step.
            const int point = i + 17 * i + 289 * i;
            unsigned want[3], got[3];
            clut_unpack_point(rec709, point, want);
            clut_unpack_point(clut_correction_table(t)->data, point, got);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(static_cast<int>(want[c]), static_cast<int>(got[c]), 1) << "component " << c;
        }
}

TEST(grade, neutral_grade_and_the_gamut_limits)
{
    // A zero-initialised grade node is neutral: mid greys and 255.0 pass unchanged.
    look_gradenode_t g{};
    int32_t grey[3] = {fx(128), fx(128), fx(128)};
    look_gradenode_apply(grey, &g);
    EXPECT_EQ(fx(128), grey[0]);
    EXPECT_EQ(fx(128), grey[2]);
    int32_t white[3] = {fx(255), fx(255), fx(255)};
    look_gradenode_apply(white, &g);
    EXPECT_EQ(fx(255), white[1]);
    // The lattice's top corner comes out at 255.0; black stays black.
    int32_t top[3] = {fx(256), fx(256), fx(256)};
    look_gradenode_apply(top, &g);
    // 0xFF0000 is 255.0 in 16.16: the grade clamps its output at 255.0.
    EXPECT_EQ(0xFF0000, top[0]);
    int32_t black[3] = {0, 0, 0};
    look_gradenode_apply(black, &g);
    EXPECT_EQ(0, black[0]);
    // NULL parameters change nothing.
    int32_t same[3] = {1, 2, 3};
    look_gradenode_apply(same, nullptr);
    EXPECT_EQ(2, same[1]);
}

TEST(grade, examples)
{
    look_gradenode_t mid{};
    mid.midtones.luma = 50;
    int32_t grey[3] = {fx(128), fx(128), fx(128)};
    look_gradenode_apply(grey, &mid);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(181.0193, grey[c] / 65536.0, 0.001);

    look_gradenode_t red{};
    red.shadows.colorbal_hue = 240;
    red.shadows.colorbal_strength = 100;
    int32_t black[3] = {0, 0, 0};
    look_gradenode_apply(black, &red);
    EXPECT_EQ(0x1B, black[0]);
    EXPECT_EQ(0xE9, black[1]);
    EXPECT_EQ(0xFEFCDD, black[2]);
}

TEST(grade, out_of_range_parameters_stay_defined)
{
    // Values beyond the documented ranges (as a corrupt file could hold)
    // must neither crash nor overflow: the sanitizer build checks it.
    look_gradenode_t wild{};
    wild.shadows = {-7200, 2000000000, -2000000000};
    wild.midtones = {INT32_MAX, INT32_MIN, INT32_MAX};
    wild.highlights = {INT32_MIN, INT32_MAX, INT32_MIN};
    wild.overall = {725, INT32_MAX, INT32_MAX};
    wild.saturation = INT32_MIN;
    // Every result stays within [0, 255.0], whatever the input and parameters.
    for (int32_t v : {INT32_MIN, -fx(300), 0, fx(128), fx(256), INT32_MAX}) {
        int32_t rgb[3] = {v, fx(50), v};
        look_gradenode_apply(rgb, &wild);
        for (int c = 0; c < 3; c++) {
            EXPECT_GE(rgb[c], 0);
            EXPECT_LE(rgb[c], 0xFF0000);
        }
    }
}

TEST(look_apply, nodes_in_order_skipping_disabled_and_unknown)
{
    look_t *look = look_new();
    // The node's enabled flag is left unset; the test relies on a node created this way being
    // skipped, since its luma -100 would otherwise turn the output black.
    look_node_t *off = look_node_new(LOOK_NODE_GRADE);
    look_gradenode_t *g = look_gradenode_new();
    g->overall.luma = -100; // would make everything black
    off->payload = g;
    linked_list_append(look->nodes, off);
    // Type 7 is not a known node type: it prints the error line and changes nothing.
    look_node_t *odd = look_node_new(static_cast<look_node_type>(7));
    odd->enabled = 1;
    linked_list_append(look->nodes, odd);
    look_node_t *lutnode = look_node_new(LOOK_NODE_LOOK);
    lutnode->enabled = 1;
    look_looknode_t *l = look_looknode_new();
    lut_t *inv = lut_new();
    // A LUT with two points per axis and eight entries, three samples each. The entry of a corner
    // whose component bit is set gets 0, and every other entry gets 1 << 30, so each component is
    // mirrored.
    ASSERT_EQ(0, lut_alloc(inv, 2, 8, 0));
    for (int e = 0; e < 8; e++)
        for (int c = 0; c < 3; c++)
            inv->samples[e * 3 + c] = ((e >> c) & 1) ? 0 : 1 << 30; // inverts
    look_looknode_set_lut(l, inv);
    lut_unref(inv);
    lutnode->payload = l;
    linked_list_append(look->nodes, lutnode);

    testing::internal::CaptureStdout();
    int32_t rgb[3] = {fx(64), fx(128), fx(192)};
    // Only the LUT node acts: 64, 128 and 192 become 256 - v, that is 192, 128 and 64.
    look_apply(rgb, &look);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("ERROR: Unrecognised NODE type!\n", out);
    EXPECT_EQ(fx(192), rgb[0]);
    EXPECT_EQ(fx(128), rgb[1]);
    EXPECT_EQ(fx(64), rgb[2]);

    look_t *none = nullptr;
    // A null look and a null pointer to a look both leave rgb as it was.
    look_apply(rgb, &none);
    look_apply(rgb, nullptr);
    EXPECT_EQ(fx(192), rgb[0]);

    // The unknown node has no payload to free; detach it before destroying.
    linked_list_remove_data(look->nodes, odd);
    look_node_free(odd);
    // Destroys the look with its two remaining nodes and their payloads.
    look_destroy(look);
}
