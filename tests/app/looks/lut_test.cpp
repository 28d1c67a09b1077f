#include "app/looks/lut_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "brenmar/base/log.h"
#include "sim_fixture.h"

namespace
{

// A file value for the entry of (red i, green j, blue k): different in every
// component so that swapped axes or components show.
using value_fn = std::function<std::string(int comp, int i, int j, int k)>;

std::string lines(int n, bool red_fastest, const value_fn &value, const char *eol = "\n")
{
    std::string s;
    for (int a = 0; a < n; a++)
        for (int b = 0; b < n; b++)
            for (int c = 0; c < n; c++) {
                // Blue fastest lists (red a, green b, blue c); red fastest
                // lists (red c, green b, blue a).
                int i = red_fastest ? c : a, k = red_fastest ? a : c;
                s += value(2, i, b, k) + " " + value(1, i, b, k) + " " + value(0, i, b, k) + eol;
            }
    return s;
}

std::string float_value(int comp, int i, int j, int k, int n)
{
    int idx = comp == 2 ? i : comp == 1 ? j : k;
    char buf[32];
    snprintf(buf, sizeof(buf), "%.6f", idx / double(n - 1) * (comp == 2 ? 1.0 : comp == 1 ? 0.5 : 0.25));
    return buf;
}

// An integer grid value scaled to `max` (component-dependent).
std::string int_value(int comp, int i, int j, int k, int n, int max)
{
    int idx = comp == 2 ? i : comp == 1 ? j : k;
    int v = idx * max / (n - 1) / (3 - comp);
    return std::to_string(v);
}

// A value of an integer file in the samples' fixed point: the file's top
// code, 2^bits - 1, is 1.0 (2^30).
int64_t code(double value, int bits) { return std::llround(value * (1 << 30) / ((1 << bits) - 1)); }

int entry(const lut_t *lut, int i, int j, int k, int comp)
{
    int n = lut->size;
    return lut->samples[((i * n + j) * n + k) * 3 + comp];
}

struct lut_holder {
    lut_t *lut = lut_new();
    ~lut_holder() { lut_unref(lut); }
};

class lut_test : public sim_test
{
protected:
    int load(const std::string &content, lut_holder &h, const std::string &name = "/media/flash/luts/t.cube")
    {
        write_unit_file(name, content);
        return lut_load_file(name.c_str(), h.lut);
    }
};

std::string zeros(int count)
{
    std::string s;
    for (int i = 0; i < count; i++)
        s += "0 0 0\n";
    return s;
}

} // namespace

TEST_F(lut_test, cube_with_title_comments_and_crlf_loads_red_fastest)
{
    auto v = [](int c, int i, int j, int k) { return float_value(c, i, j, k, 33); };
    std::string file = "# made by hand\r\nTITLE \"Look\"\r\n\r\nLUT_3D_SIZE 33\r\n" + lines(33, true, v, "\r\n");
    lut_holder h;
    ASSERT_EQ(1, load(file, h));
    EXPECT_EQ(33, h.lut->size);
    EXPECT_EQ(0, h.lut->bits);
    EXPECT_EQ(nullptr, h.lut->axis_positions);
    // (red 32, green 16, blue 8): red 1.0, green 0.25, blue 0.0625.
    EXPECT_EQ(1 << 30, entry(h.lut, 32, 16, 8, 2));
    EXPECT_EQ(1 << 28, entry(h.lut, 32, 16, 8, 1));
    EXPECT_EQ(1 << 26, entry(h.lut, 32, 16, 8, 0));
    EXPECT_EQ(0, entry(h.lut, 0, 0, 0, 2));
}

TEST_F(lut_test, integer_files_take_the_declared_or_usual_depth)
{
    struct fixture {
        const char *name;
        std::string header;
        int data_max;
        int bits;
    };
    const fixture cases[] = {
        // Lustre style: the mesh line declares 12 bits although the data
        // stays below full scale.
        {"lustre", "# Generated\n3DMESH\nMesh 4 12\n", 3000, 12},
        // Axis line style without a declaration: 12-bit data whose maximum
        // is 4000 is not 11-bit, 10-bit data at 940 is not 9-bit.
        {"axis 12-bit", "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n", 4000, 12},
        {"axis 10-bit", "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n", 940, 10},
        {"max value", "max value 1023\ncube size: 17\n", 500, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto v = [&](int comp, int i, int j, int k) { return int_value(comp, i, j, k, 17, c.data_max); };
        lut_holder h;
        ASSERT_EQ(1, load(c.header + lines(17, false, v), h, "/media/flash/luts/t.3dl"));
        EXPECT_EQ(17, h.lut->size);
        EXPECT_EQ(c.bits, h.lut->bits);
        // Red (component 2) of (16, 0, 0) is the file's data maximum.
        EXPECT_EQ(code(c.data_max, c.bits), entry(h.lut, 16, 0, 0, 2));
        EXPECT_EQ(code(c.data_max / 3, c.bits), entry(h.lut, 0, 0, 16, 0));
        // "0 64 ... 960 1023" is the even grid in 10-bit codes.
        EXPECT_EQ(nullptr, h.lut->axis_positions);
    }
}

TEST_F(lut_test, line_counts_and_line_shapes)
{
    struct fixture {
        const char *name;
        std::string content;
        int size; // 0: refused
    };
    std::string axis17 = "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n";
    const fixture cases[] = {
        {"729 lines", zeros(729), 9},
        {"1000 lines", zeros(1000), 10},
        {"728 lines", zeros(728), 0},
        {"not a cube", zeros(1001), 0},
        {"one number", "5\n" + zeros(729), 0},
        {"two numbers", "5 6\n" + zeros(729), 0},
        {"high byte in a comment", "# \xb0 grading\n" + zeros(729), 0},
        {"second axis line", axis17 + zeros(4913) + axis17, 0},
        {"axis count differs", "0 512 1023 2000\n" + zeros(4913), 0},
        {"axis not rising", "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 1023 960\n" + zeros(4913), 0},
        {"declared size differs", "LUT_3D_SIZE 17\n" + zeros(729), 0},
        {"1D table", "LUT_1D_SIZE 4096\n" + zeros(4096), 0},
        {"exponent above 9", "1E10 0 0\n" + zeros(728), 0},
        {"mantissa beyond 64 bits", "123456789012345678901234 0 0\n" + zeros(728), 0},
        {"fraction digits beyond 64 bits", "12345678901234.12345678 0 0\n" + zeros(728), 0},
        {"keyword off the first column is text", " LUT_3D_SIZE 17\n" + zeros(729), 9},
        {"text lines with numbers", "DOMAIN_MIN 0 0 0\nLUT_3D_INPUT_RANGE 0 1\n" + zeros(729), 9},
        {"no final line end", zeros(728) + "0 0 0", 9},
        // Refused after the values have been taken in as they came.
        {"size ahead, short line later", "LUT_3D_SIZE 9\n" + zeros(12) + "5 6\n" + zeros(717), 0},
        {"size ahead, lines for another size", "LUT_3D_SIZE 9\n" + zeros(1000), 0},
        {"size ahead, one line short", "CUBE SIZE 9\n" + zeros(728), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lut_holder h;
        ASSERT_EQ(c.size ? 1 : 0, load(c.content, h));
        EXPECT_EQ(c.size, h.lut->size);
        if (!c.size) {
            EXPECT_EQ(nullptr, h.lut->samples);
            EXPECT_EQ(nullptr, h.lut->axis_positions);
        }
    }
}

// An integer axis line within 2 codes of the even grid is that grid;
// another keeps its positions, scaled like the data (top code 1.0); a float
// axis line keeps its positions. Ten points in 12 bits put the even grid on
// whole codes (455 apart), so that the bound is exact.
TEST_F(lut_test, axis_lines_even_near_even_and_uneven)
{
    struct fixture {
        const char *name;
        std::string axis;
        std::vector<int64_t> positions; // empty: the even grid
    };
    const fixture cases[] = {
        {"even", "0 455 910 1365 1820 2275 2730 3185 3640 4095", {}},
        {"two codes off", "0 457 908 1365 1820 2275 2730 3185 3640 4095", {}},
        {"three codes off",
         "0 458 910 1365 1820 2275 2730 3185 3640 4095",
         {0, code(458, 12), code(910, 12), code(1365, 12), code(1820, 12), code(2275, 12), code(2730, 12),
          code(3185, 12), code(3640, 12), 1 << 30}},
        {"uneven",
         "0 16 64 256 1024 2048 3000 3500 4000 4095",
         {0, code(16, 12), code(64, 12), code(256, 12), code(1024, 12), code(2048, 12), code(3000, 12), code(3500, 12),
          code(4000, 12), 1 << 30}},
        {"floats",
         "0 0.125 0.25 0.375 0.5 0.625 0.75 0.875 0.9375 1",
         {0, 1 << 27, 1 << 28, 3 << 27, 1 << 29, 5 << 27, 3 << 28, 7 << 27, 15 << 26, 1 << 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lut_holder h;
        ASSERT_EQ(1, load(c.axis + "\n" + zeros(1000), h, "/media/flash/luts/t.3dl"));
        ASSERT_EQ(10, h.lut->size);
        if (c.positions.empty()) {
            EXPECT_EQ(nullptr, h.lut->axis_positions);
            continue;
        }
        ASSERT_NE(nullptr, h.lut->axis_positions);
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(c.positions[i], h.lut->axis_positions[i]) << "position " << i;
    }
    EXPECT_EQ(120091271, code(458, 12)) << "the scale the positions are pinned to";
}

// Why a file was refused is in a debug line, with the line it stopped at.
TEST_F(lut_test, refusals_say_why_and_where)
{
    log_level_enable(LOG_dbg);
    std::string axis17 = "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n";
    const struct {
        std::string content;
        const char *logged;
    } cases[] = {
        {"# one\r\n\r\n5 6\r\n" + zeros(729), "line 3: a line of one or two numbers"},
        {zeros(12) + "# \xb0 grading\n" + zeros(717), "line 13: a byte above 0x7f"},
        {"1 2 3\r4 5\r", "line 2: a line of one or two numbers"},
        {axis17 + zeros(4913) + axis17, "line 4915: a second axis line"},
        {"LUT_1D_SIZE 4096\n" + zeros(4096), "line 1: a 1D table"},
        {zeros(728), "728 data lines, not the cube of a size from 9 to 64"},
        {"LUT_3D_SIZE 17\n" + zeros(729), "declared size 17, data lines for 9"},
        {"0 512 1023 2000\n" + zeros(4913), "axis line of 4 positions for size 17"},
        // Before the data and after it: the line of the axis either way.
        {"0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 1023 960\n" + zeros(4913),
         "line 1: axis positions that do not rise"},
        {zeros(4913) + "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 1023 960\n",
         "line 4914: axis positions that do not rise"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        log_.clear();
        lut_holder h;
        EXPECT_EQ(0, load(c.content, h));
        EXPECT_TRUE(log_.has(std::string("lut: '/media/flash/luts/t.cube' refused: ") + c.logged + "\n"));
    }
    lut_holder h;
    log_.clear();
    EXPECT_EQ(0, lut_load_file("/media/flash/luts/missing.cube", h.lut));
    EXPECT_TRUE(log_.has("lut: '/media/flash/luts/missing.cube' refused: cannot be opened: [2] " +
                         std::string(strerror(ENOENT)) + "\n"));
}

TEST_F(lut_test, number_syntax)
{
    // Declared 8-bit so that 150 stays in range: 1.0 is 2^22.
    std::string file = "MAX VALUE 255\n1.5E2 -0.5 1E-3\n0.123456789 +2.5e+1 1.2e-17\n" + zeros(727);
    lut_holder h;
    ASSERT_EQ(1, load(file, h));
    EXPECT_EQ(8, h.lut->bits);
    // Data lines list red, green, blue; entries hold blue, green, red.
    EXPECT_EQ(code(150, 8), h.lut->samples[2]);
    EXPECT_EQ(code(-0.5, 8), h.lut->samples[1]);
    EXPECT_EQ(code(0.001, 8), h.lut->samples[0]);
    EXPECT_NEAR(code(0.12345678, 8), h.lut->samples[5], 1);
    EXPECT_EQ(code(25, 8), h.lut->samples[4]);
    EXPECT_EQ(0, h.lut->samples[3]);
}

// Plain lines of three numbers are read in one go; a comment after them
// sends the same numbers through the character-by-character reading. Both
// must give the same values, whatever the spelling and the blanks.
TEST_F(lut_test, plain_and_general_lines_read_alike)
{
    struct spelling {
        const char *text;
        int64_t fixed; // 8-bit file: 255 is 1.0
    };
    const spelling cases[] = {
        {"-0.5", code(-0.5, 8)},
        {"+2", code(2, 8)},
        {"-.5", code(-0.5, 8)},
        {"5.", code(5, 8)},
        {".25", code(0.25, 8)},
        {"-0", 0},
        {"0.123456789", code(0.12345678, 8)},
        {"0000000255", 1 << 30},  // longest integer part read in one go
        {"00000000255", 1 << 30}, // one digit more
        {"1.000000000000", code(1, 8)},
    };
    const char *const eols[] = {"\n", "\r\n", "\r"};
    std::string file = "MAX VALUE 255\n";
    int lines_written = 0;
    for (const auto &c : cases)
        for (const char *eol : eols) {
            std::string t = c.text;
            std::string line = t + " \t" + "1\t" + t + "  ";
            file += line + eol;
            file += line + "# via the general path" + eol;
            lines_written += 2;
        }
    lut_holder h;
    ASSERT_EQ(1, load(file + zeros(729 - lines_written), h));
    ASSERT_EQ(8, h.lut->bits);
    int entry_index = 0;
    for (const auto &c : cases)
        for (const char *eol : eols)
            for (int copy = 0; copy < 2; copy++) {
                SCOPED_TRACE(std::string(c.text) + (copy ? " with comment" : "") + (eol[0] == '\r' ? " CR" : ""));
                const int *e = h.lut->samples + entry_index++ * 3;
                EXPECT_NEAR(c.fixed, e[2], 1);
                EXPECT_EQ(code(1, 8), e[1]);
                EXPECT_NEAR(c.fixed, e[0], 1);
                EXPECT_EQ(e[0], e[2]) << "both spellings read alike";
            }
}

// Values with every count of decimal places, at every depth: each must land
// on the value times 2^30 over the top code 2^bits - 1, truncated then
// rounded as plain 64-bit division gives it, and saturate beyond the int32
// range. Integer parts up to 500 run mantissas past 32 bits (and past what
// the first reading keeps); short values are kept by the first reading when
// the size comes first. Integer parts beyond 2^33 saturate at any depth.
TEST_F(lut_test, decimals_of_every_length_convert_exactly)
{
    struct body {
        std::string text;
        std::vector<uint64_t> whole, mantissa, pow10;
        std::vector<bool> negative;
    };
    auto make = [](bool long_values) {
        body b;
        uint32_t seed = 12345;
        for (int line = 0; line < 729; line++) {
            const int places = 1 + line % 8;
            uint64_t whole = static_cast<uint64_t>(line) * 37 % 500;
            if (!long_values)
                whole = places < 8 ? whole % 2 : 0;
            else if (line == 100)
                whole = 99999999999; // far beyond 2^33
            uint64_t pow10 = 1, fraction = 0;
            std::string digits;
            for (int d = 0; d < places; d++) {
                seed = seed * 1103515245u + 12345u;
                const int digit = line % 3 == 0 ? 9 : static_cast<int>(seed >> 16) % 10;
                digits += static_cast<char>('0' + digit);
                fraction = fraction * 10 + static_cast<uint64_t>(digit);
                pow10 *= 10;
            }
            const bool negative = line % 5 == 0;
            const std::string text = (negative ? "-" : "") + std::to_string(whole) + "." + digits;
            b.text += text + " " + text + " " + text + "\n";
            b.whole.push_back(whole);
            b.mantissa.push_back(whole * pow10 + fraction);
            b.pow10.push_back(pow10);
            b.negative.push_back(negative);
        }
        return b;
    };
    const body bodies[] = {make(true), make(false)};
    const struct {
        const char *name;
        int bits;
        std::string ahead, after; // around the data
    } depths[] = {
        {"8 bits, declared after the data", 8, "", "MAX VALUE 255\n"},
        {"1 bit, size first", 1, "3DMESH\nMesh 3 1\n", ""},
        {"2 bits, size first", 2, "3DMESH\nMesh 3 2\n", ""},
        {"10 bits, size first", 10, "3DMESH\nMesh 3 10\n", ""},
        {"12 bits, size after the data", 12, "", "3DMESH\nMesh 3 12\n"},
        {"16 bits, size first", 16, "3DMESH\nMesh 3 16\n", ""},
        {"30 bits, size first", 30, "3DMESH\nMesh 3 30\n", ""},
    };
    for (const auto &d : depths)
        for (const body &b : bodies) {
            SCOPED_TRACE(std::string(d.name) + (&b == &bodies[0] ? ", long values" : ", short values"));
            lut_holder h;
            ASSERT_EQ(1, load(d.ahead + b.text + d.after, h));
            ASSERT_EQ(d.bits, h.lut->bits);
            const uint64_t top = (uint64_t{1} << d.bits) - 1;
            for (size_t i = 0; i < b.mantissa.size(); i++) {
                int64_t want = b.negative[i] ? INT32_MIN : INT32_MAX;
                if (b.whole[i] < uint64_t{1} << 33) {
                    const uint64_t w = b.mantissa[i] / b.pow10[i], part = b.mantissa[i] - w * b.pow10[i];
                    const uint64_t q = ((w << 30) + (part << 30) / b.pow10[i] + top / 2) / top;
                    if (q <= (b.negative[i] ? uint64_t{1} << 31 : uint64_t{INT32_MAX}))
                        want = b.negative[i] ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
                }
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(want, h.lut->samples[i * 3 + c]) << "line " << i;
            }
        }
}

// A file far larger than one read, with lines of many lengths and
// spellings, so that lines fall across every kind of chunk boundary: every
// entry must hold its own values.
TEST_F(lut_test, every_entry_of_a_large_file_lands_in_place)
{
    constexpr int n = 33;
    auto value = [](int comp, int i, int j, int k) { return (i * 131 + j * 17 + k * 3 + comp * 1000) % 4096; };
    const char *const spellings[] = {"%d", "%d.0", "+%d", "%d.000000000000", "%de0", "  %d"};
    std::string file = "MAX VALUE 4095\n";
    int line = 0;
    char buf[64];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++, line++) {
                for (int comp = 2; comp >= 0; comp--) {
                    snprintf(buf, sizeof(buf), spellings[(line + comp) % 6], value(comp, i, j, k));
                    file += buf;
                    file += comp ? (line % 5 ? " " : "\t") : "";
                }
                file += line % 7 ? "\n" : " \r\n";
            }
    lut_holder h;
    ASSERT_EQ(1, load(file, h));
    ASSERT_EQ(n, h.lut->size);
    ASSERT_EQ(12, h.lut->bits);
    int wrong = 0;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                for (int comp = 0; comp < 3; comp++)
                    if (entry(h.lut, i, j, k, comp) != code(value(comp, i, j, k), 12) && wrong++ < 5)
                        ADD_FAILURE() << "entry (" << i << ", " << j << ", " << k << ") component " << comp;
    EXPECT_EQ(0, wrong);
}

namespace
{

// A 9-point body of fractions with 0 to 10 decimals, some negative, and the
// samples they stand for: floor(m 2^30 / 10^places) of the first 8 places,
// in file order (entry e of line e).
struct fraction_body {
    std::string text;
    std::vector<int64_t> samples;
};

fraction_body fractions(const char *eol)
{
    fraction_body b;
    uint32_t seed = 777;
    for (int line = 0; line < 729; line++) {
        int64_t e[3];
        std::string t[3];
        for (int comp = 0; comp < 3; comp++) {
            const int places = (line + comp) % 11;
            const int whole = places >= 8 ? 0 : (line + comp) % 2;
            const bool negative = (line + comp) % 5 == 0;
            std::string text = (negative ? "-" : "") + std::to_string(whole) + (places ? "." : "");
            uint64_t m = static_cast<uint64_t>(whole), pow10 = 1;
            for (int d = 0; d < places; d++) {
                seed = seed * 1103515245u + 12345u;
                const int digit = static_cast<int>(seed >> 16) % 10;
                text += static_cast<char>('0' + digit);
                if (d < 8) {
                    m = m * 10 + static_cast<uint64_t>(digit);
                    pow10 *= 10;
                }
            }
            const auto q = static_cast<int64_t>((m << 30) / pow10);
            t[comp] = text;
            e[comp] = negative ? -q : q;
        }
        b.text += t[0] + (line % 3 ? " " : "\t") + t[1] + " " + t[2] + eol;
        // Lines list red, green, blue; entries hold blue, green, red.
        b.samples.insert(b.samples.end(), {e[2], e[1], e[0]});
    }
    return b;
}

} // namespace

// Where the size comes before the data, as in nearly every file, the values
// are taken in as the file is read; where it comes after them, or a value or
// the order rules that out, the file is read a second time. Both readings
// must give the same table.
TEST_F(lut_test, size_before_or_after_the_data_reads_alike)
{
    const fraction_body lf = fractions("\n"), crlf = fractions("\r\n");
    auto v = [](int comp, int i, int j, int k) { return int_value(comp, i, j, k, 9, 4000); };
    auto f10 = [](int comp, int i, int j, int k) { return float_value(comp, i, j, k, 10); };
    const std::string ten = lines(10, true, f10);
    const std::string ints = lines(9, false, v), axis = "0 512 1024 1536 2048 2560 3072 3584 4095\n";
    const std::string uneven = "0 16 64 256 1024 2048 3000 3500 4095\n";
    const std::string wide = "1.500000000 134217727 134217728\n"; // the last two as integers of 2^27 - 1, 2^27
    struct fixture {
        const char *name;
        std::string ahead, after;
    };
    const fixture cases[] = {
        {"cube", "LUT_3D_SIZE 9\n" + lf.text, lf.text + "LUT_3D_SIZE 9\n"},
        {"cube, CR LF", "TITLE \"x\"\r\nLUT_3D_SIZE 9\r\n" + crlf.text, crlf.text + "LUT_3D_SIZE 9\r\n"},
        {"declared depth", "CUBE SIZE 9\n" + lf.text + "MAX VALUE 1023\n", lf.text + "MAX VALUE 1023\nCUBE SIZE 9\n"},
        {"order declared after the data", "CUBE SIZE 9\n" + lf.text + "LUT_3D_SIZE 9\n", lf.text + "LUT_3D_SIZE 9\n"},
        {"value too long to keep", "MESHSCMS: 9\n" + wide + zeros(728), wide + zeros(728) + "MESHSCMS: 9\n"},
        {"size corrected after more lines", "LUT_3D_SIZE 9\n" + ten + "LUT_3D_SIZE 10\n", ten + "LUT_3D_SIZE 10\n"},
        {"integers, axis line", axis + ints, ints + axis},
        {"integers, uneven axis line", uneven + ints, ints + uneven},
        {"integers, mesh", "3DMESH\nMesh 3 12\n" + ints, ints + "3DMESH\nMesh 3 12\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lut_holder a, b;
        ASSERT_EQ(1, load(c.ahead, a));
        ASSERT_EQ(1, load(c.after, b));
        ASSERT_EQ(b.lut->size, a.lut->size);
        EXPECT_EQ(b.lut->bits, a.lut->bits);
        const size_t count = static_cast<size_t>(a.lut->size) * a.lut->size * a.lut->size * 3;
        EXPECT_EQ(std::vector<int>(b.lut->samples, b.lut->samples + count),
                  std::vector<int>(a.lut->samples, a.lut->samples + count));
        ASSERT_EQ(b.lut->axis_positions == nullptr, a.lut->axis_positions == nullptr);
        if (a.lut->axis_positions) {
            EXPECT_EQ(std::vector<int>(b.lut->axis_positions, b.lut->axis_positions + 9),
                      std::vector<int>(a.lut->axis_positions, a.lut->axis_positions + 9));
        }
    }

    // What both readings give, as the plain arithmetic has it.
    lut_holder h;
    ASSERT_EQ(1, load("CUBE SIZE 9\n" + lf.text, h));
    ASSERT_EQ(0, h.lut->bits);
    for (size_t i = 0; i < lf.samples.size(); i++)
        ASSERT_EQ(lf.samples[i], h.lut->samples[i]) << "value " << i;
    lut_holder w;
    ASSERT_EQ(1, load("MESHSCMS: 9\nMAX VALUE 1073741823\n" + wide + zeros(728), w));
    EXPECT_EQ(code(1.5, 30), w.lut->samples[2]);
    EXPECT_EQ(code(134217727, 30), w.lut->samples[1]);
    EXPECT_EQ(code(134217728, 30), w.lut->samples[0]);
    lut_holder r;
    ASSERT_EQ(1, load("LUT_3D_SIZE 9\n" + ten + "LUT_3D_SIZE 10\n", r));
    ASSERT_EQ(10, r.lut->size);
    EXPECT_EQ(1 << 30, entry(r.lut, 9, 0, 0, 2));
    EXPECT_EQ(1 << 29, entry(r.lut, 0, 9, 0, 1));
    EXPECT_EQ(1 << 28, entry(r.lut, 0, 0, 9, 0));
}

TEST_F(lut_test, unreadable_path_and_loaded_table_are_refused)
{
    lut_holder h;
    EXPECT_EQ(0, lut_load_file("/media/flash/luts/missing.cube", h.lut));
    ASSERT_EQ(1, load(zeros(729), h));
    EXPECT_EQ(0, load(zeros(1000), h)); // samples never change once loaded
    EXPECT_EQ(9, h.lut->size);
}

TEST(lut_apply, grid_nodes_edges_and_interpolation)
{
    lut_t *lut = lut_new();
    ASSERT_EQ(0, lut_alloc(lut, 5, 125, 0));
    for (int e = 0; e < 125; e++) {
        int i = e / 25, j = e / 5 % 5, k = e % 5;
        lut->samples[e * 3 + 0] = k * (1 << 28);
        lut->samples[e * 3 + 1] = (4 - j) * (1 << 27);
        lut->samples[e * 3 + 2] = i * (1 << 26) + (1 << 20);
    }
    // At grid node (blue 1, green 2, red 3): 64, 128, 192.
    int32_t rgb[3] = {64 << 16, 128 << 16, 192 << 16};
    lut_apply(rgb, lut);
    EXPECT_EQ((1 << 28) >> 6, rgb[0]);
    EXPECT_EQ((2 << 27) >> 6, rgb[1]);
    EXPECT_EQ(((3 << 26) + (1 << 20)) >> 6, rgb[2]);

    // Half way between nodes.
    int32_t mid[3] = {96 << 16, 0, 0};
    lut_apply(mid, lut);
    EXPECT_EQ((3 << 27) >> 6, mid[0]);

    // Above 0xFEFFFF: the last entry; below 0: the first.
    int32_t high[3] = {0xFF0000, 0x7FFFFFFF, 0x1000000};
    lut_apply(high, lut);
    EXPECT_EQ((4 << 28) >> 6, high[0]);
    EXPECT_EQ(0, high[1]);
    EXPECT_EQ(((4 << 26) + (1 << 20)) >> 6, high[2]);
    int32_t low[3] = {-5, INT32_MIN, -(1 << 16)};
    lut_apply(low, lut);
    EXPECT_EQ(0, low[0]);
    EXPECT_EQ((4 << 27) >> 6, low[1]);
    EXPECT_EQ((1 << 20) >> 6, low[2]);

    // NULL and a table without samples change nothing.
    int32_t same[3] = {1, 2, 3};
    lut_apply(same, nullptr);
    lut_t *empty = lut_new();
    lut_apply(same, empty);
    EXPECT_EQ(1, same[0]);
    EXPECT_EQ(3, same[2]);
    lut_unref(empty);
    lut_unref(lut);
}

TEST(lut_apply, axis_positions_place_the_cells)
{
    lut_t *lut = lut_new();
    ASSERT_EQ(0, lut_alloc(lut, 3, 27, 1));
    // Uneven grid: 0.25, 0.5, 1.0; the input below the first position
    // stays on the first entry.
    lut->axis_positions[0] = 1 << 28;
    lut->axis_positions[1] = 1 << 29;
    lut->axis_positions[2] = 1 << 30;
    for (int e = 0; e < 27; e++)
        lut->samples[e * 3] = lut->samples[e * 3 + 1] = lut->samples[e * 3 + 2] = (e % 3) * (1 << 29);
    int32_t rgb[3] = {0x600000, 0, 0}; // 0.375: half way in the first cell
    lut_apply(rgb, lut);
    EXPECT_EQ((1 << 28) >> 6, rgb[0]);
    int32_t below[3] = {0x100000, 0, 0}; // 1/16, below the first position
    lut_apply(below, lut);
    EXPECT_EQ(0, below[0]);
    int32_t top[3] = {0xC00000, 0, 0}; // 0.75: half way in the second cell
    lut_apply(top, lut);
    EXPECT_EQ((3 << 28) >> 6, top[0]);
    lut_unref(lut);
}

// The cell and fraction of an evenly spaced axis with plain divisions,
// and the rounded interpolation between two entries.
void plain_locate(int32_t v, int n, int *x, uint32_t *f)
{
    const int64_t n1 = n - 1;
    const int64_t xi = (int64_t{v} * n1) >> 24;
    const int64_t g = (xi << 24) / n1;
    const uint64_t q = static_cast<uint64_t>(v - g) * static_cast<uint64_t>(n1) * 256;
    *x = static_cast<int>(xi);
    *f = q > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(q);
}

int32_t plain_lerp(int64_t a, int64_t b, uint32_t f)
{
    const int64_t d = b - a;
    const int64_t high = (d >> 32) * static_cast<int64_t>(f);
    const uint64_t low = (static_cast<uint64_t>(d) & 0xffffffffu) * f + (uint64_t{1} << 31);
    return static_cast<int32_t>((a + high + static_cast<int64_t>(low >> 32)) >> 6);
}

TEST(lut_apply, every_cell_of_an_even_grid_is_found_as_plain_division_finds_it)
{
    // Sizes with and without a power of two between the points, on both
    // sides of 128, where the look-up changes method.
    for (int n : {2, 3, 5, 7, 17, 33, 34, 64, 65, 100, 127, 128, 129, 130}) {
        SCOPED_TRACE(n);
        lut_t *lut = lut_new();
        ASSERT_EQ(0, lut_alloc(lut, n, n * n * n, 0));
        // Neighbours far apart along the first axis, so that a fraction off
        // by one step or a wrong cell changes the result.
        auto entry = [](int k) { return (k % 2 ? 1 : -1) * ((1 << 30) - 1000 * k); };
        for (int k = 0; k < n; k++)
            lut->samples[k * 3] = entry(k);
        const int64_t n1 = n - 1;
        std::vector<int32_t> inputs = {0, 1, 0x7FFFFF, 0xFEFFFE, 0xFEFFFF};
        for (int64_t i = 1; i < n1; i++) {
            const auto start = static_cast<int32_t>(((i << 24) + n1 - 1) / n1);
            inputs.insert(inputs.end(), {start - 1, start, start + 1, start + 0x1357});
        }
        for (int32_t v : inputs) {
            int x;
            uint32_t f;
            plain_locate(v, n, &x, &f);
            int32_t rgb[3] = {v, 0, 0};
            lut_apply(rgb, lut);
            ASSERT_EQ(plain_lerp(entry(x), entry(x + 1), f), rgb[0]) << v;
        }
        lut_unref(lut);
    }
}

TEST(lut_ref, counts_across_threads_and_frees_on_the_last_drop)
{
    lut_t *lut = lut_new();
    ASSERT_EQ(lut, lut_ref(lut));
    EXPECT_EQ(2, lut->refs);
    lut_unref(lut);
    EXPECT_EQ(1, lut->refs);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([lut] {
            for (int i = 0; i < 10000; i++) {
                lut_ref(lut);
                lut_unref(lut);
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(1, lut->refs);
    EXPECT_EQ(nullptr, lut_ref(nullptr));
    lut_unref(nullptr);
    lut_unref(lut); // frees; the sanitizer build checks nothing leaks
}
