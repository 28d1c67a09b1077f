#include "app/looks/lut_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <vector>

#include "app/looks/fixed_point.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"

namespace
{

constexpr int kMinCube = 9;
constexpr int kMaxCube = 64;
constexpr int kMaxPlaces = 8;
constexpr int kLineNumbers = kMaxCube; // numbers of one line kept for the second pass
constexpr size_t kReadChunk = 64 * 1024;
// Entries of one block of the rows kept while the size is not yet known.
constexpr long kGrowEntries = 4096;

const uint64_t kPow10[20] = {1ull,
                             10ull,
                             100ull,
                             1000ull,
                             10000ull,
                             100000ull,
                             1000000ull,
                             10000000ull,
                             100000000ull,
                             1000000000ull,
                             10000000000ull,
                             100000000000ull,
                             1000000000000ull,
                             10000000000000ull,
                             100000000000000ull,
                             1000000000000000ull,
                             10000000000000000ull,
                             100000000000000000ull,
                             1000000000000000000ull,
                             10000000000000000000ull};

// Keywords recognised from the first column, in the order the matcher walks
// them. A 1D table is refused outright: 4096 entries would otherwise pass as
// a 16-point cube.
enum keyword {
    KW_3DMESH,
    KW_CUBE_SIZE,
    KW_GAMMA,
    KW_LUT8,
    KW_LUT_1D_SIZE,
    KW_LUT_3D_SIZE,
    KW_MAX_VALUE,
    KW_MESH,
    KW_MESHSCMS,
    KW_MESHCOORDINATES,
    KW_MESHGAMMA,
    KW_TITLE,
    KW_COUNT,
};
constexpr const char *kKeywords[KW_COUNT] = {
    "3DMESH",           "CUBE SIZE ", "GAMMA ", "LUT8",       "LUT_1D_SIZE ",
    "LUT_3D_SIZE ",     "MAX VALUE ", "MESH ",  "MESHSCMS: ", "MESHCOORDINATES LOWER",
    "MESHGAMMA LINEAR", "TITLE ",
};

// The first keyword that starts with a character, KW_COUNT for none.
struct first_keyword_table {
    uint8_t k[256];
    constexpr first_keyword_table() : k()
    {
        for (int i = 0; i < 256; i++)
            k[i] = KW_COUNT;
        for (int w = KW_COUNT - 1; w >= 0; w--)
            k[static_cast<uint8_t>(kKeywords[w][0])] = static_cast<uint8_t>(w);
    }
};
constexpr first_keyword_table kFirstKeyword;

enum char_class : uint8_t { C_OTHER, C_DIGIT, C_SPACE, C_EOL, C_DOT, C_SIGN, C_EXP, C_HASH, C_HIGH };

struct class_table {
    uint8_t c[256];
    constexpr class_table() : c()
    {
        for (int i = 0; i < 256; i++)
            c[i] = i >= 0x80 ? C_HIGH : C_OTHER;
        set("0123456789", C_DIGIT);
        set(" \t", C_SPACE);
        set("\r\n", C_EOL);
        set(".", C_DOT);
        set("+-", C_SIGN);
        set("eE", C_EXP);
        set("#", C_HASH);
    }
    constexpr void set(const char *chars, char_class k)
    {
        for (; *chars; ++chars)
            c[static_cast<uint8_t>(*chars)] = k;
    }
};
constexpr class_table kClass;

struct number {
    uint64_t mantissa;
    int places;
    bool negative;
    bool fractional; // written with a point or an exponent
};

// A value kept from the first reading until the depth of the file is known,
// in one word where the sample will go: mantissa, places (at most 8) and
// sign. Mantissas of 27 bits hold six decimals up to 134 and eight up to
// 1.34, the values of nearly every file; a file with a longer one is read
// a second time instead.
constexpr int kKeptMantissaBits = 27;

bool pack_kept(const number &n, uint32_t *word)
{
    if (n.mantissa >> kKeptMantissaBits)
        return false;
    *word = static_cast<uint32_t>(n.mantissa) << 5 | static_cast<uint32_t>(n.places) << 1 | (n.negative ? 1u : 0u);
    return true;
}

number unpack_kept(uint32_t word)
{
    return number{word >> 5, static_cast<int>(word >> 1 & 15), (word & 1) != 0, false};
}

// Bits that hold `max`: its bit length.
int bit_length(uint64_t max)
{
    int b = 0;
    while (max) {
        b++;
        max >>= 1;
    }
    return b;
}

// Value bits of integer data without a declared depth: the usual depths of
// LUT files first, so that a 12-bit file whose brightest value is 4000 is not
// read as 11-bit.
int depth_for_max(uint64_t max)
{
    if (max < 2)
        return 0;
    int len = bit_length(max);
    for (int d : {8, 10, 12, 14, 16})
        if (len <= d)
            return d;
    return len;
}

// Our own integer layouts state no depth (the LUTher-style "# channels: c3"
// text, the shaper-line .3dl of 12-bit codes): only the exporter's first
// line says which family a file is, and each family has one depth. Read
// from the largest value, a dark look would come back at the next usual
// depth below and so several times brighter.
struct own_layout {
    const char *first_line;
    int bits;
};
constexpr own_layout kOwnLayouts[] = {
    {"# Generated by KT-9", 10},
    {"# LUT generated by KT-9", 12},
};

// The depth our exporter gave a file that begins with `text`, or -1.
int own_export_depth(const uint8_t *text, size_t len)
{
    for (const own_layout &l : kOwnLayouts) {
        const size_t n = strlen(l.first_line);
        if (len > n && memcmp(text, l.first_line, n) == 0 && (text[n] == '\n' || text[n] == '\r'))
            return l.bits;
    }
    return -1;
}

// The unit has no divide instruction, and a 64-bit division is a library
// call of a few hundred steps; each sample of a file needs two.
constexpr fx_reciprocal kReciprocal10[kMaxPlaces + 1] = {
    {0, 0},
    fx_reciprocal_of(10u),
    fx_reciprocal_of(100u),
    fx_reciprocal_of(1000u),
    fx_reciprocal_of(10000u),
    fx_reciprocal_of(100000u),
    fx_reciprocal_of(1000000u),
    fx_reciprocal_of(10000000u),
    fx_reciprocal_of(100000000u),
};

// v / 10^places for places 0..8 (more count as 8).
uint64_t div_pow10(uint64_t v, int places)
{
    if (places <= 0)
        return v;
    const int p = places < kMaxPlaces ? places : kMaxPlaces;
    if (v >> 32 == 0) {
        // Constant 32-bit divisors become a multiplication as well.
        const auto w = static_cast<uint32_t>(v);
        switch (p) {
        case 1: return w / 10u;
        case 2: return w / 100u;
        case 3: return w / 1000u;
        case 4: return w / 10000u;
        case 5: return w / 100000u;
        case 6: return w / 1000000u;
        case 7: return w / 10000000u;
        default: return w / 100000000u;
        }
    }
    return fx_udiv(v, kReciprocal10[p], kPow10[p]);
}

// The depth of a file's values, 0 for fractions. The top code of integer
// data, 2^bits - 1, divides every value: through its exact reciprocal, as
// a 64-bit library division per value costs the unit some hundreds of
// steps.
struct depth {
    int bits = 0;
    uint64_t top = 0;
    fx_reciprocal top_reciprocal{0, 0};
    uint32_t top_reciprocal32 = 0; // floor(2^32 / top), for whole codes
};

depth depth_of(int bits)
{
    depth d;
    d.bits = bits;
    d.top = (uint64_t{1} << bits) - 1;
    // A 1-bit file's top code is 1, which divides nothing.
    if (bits >= 2) {
        d.top_reciprocal = fx_reciprocal_of(d.top);
        d.top_reciprocal32 = static_cast<uint32_t>((uint64_t{1} << 32) / d.top);
    }
    return d;
}

// A value m / 10^places in 30 fraction bits, q, as a sample: scaled so that
// the top code of integer data is 1.0, signed and saturated.
inline int32_t signed_sample(uint64_t q, bool negative)
{
    if (negative)
        return q > uint64_t{1} << 31 ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(q));
    return q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
}

int32_t finish_fixed(uint64_t q, bool negative, const depth &d)
{
    if (d.bits >= 2)
        q = fx_udiv(q + d.top / 2, d.top_reciprocal, d.top);
    return signed_sample(q, negative);
}

// The sample of a whole code m <= top of a file of 2 bits or more, as
// finish_fixed gives it for m 2^30, in 32-bit words: with s = 30 - bits,
// m 2^30 = m 2^s (top + 1), so floor((m 2^30 + top / 2) / top) is
// m 2^s + floor((m 2^s + top / 2) / top), whose dividend stays below 2^31.
// The product with floor(2^32 / top) falls short of that quotient by at
// most one.
inline int32_t whole_code_sample(uint32_t m, bool negative, const depth &d)
{
    const auto top = static_cast<uint32_t>(d.top);
    const uint32_t scaled = m << (30 - d.bits);
    const uint32_t x = scaled + top / 2;
    auto q = static_cast<uint32_t>((uint64_t{x} * d.top_reciprocal32) >> 32);
    if (x - q * top >= top)
        q++;
    const auto v = static_cast<int32_t>(scaled + q);
    return negative ? -v : v;
}

// The usual short number, m below 2^32 with 1 to 8 places:
// floor(m 2^30 / 10^places) in one step, the same as the whole and the
// fraction apart. The product with the reciprocal's two halves gives the
// high word of (m 2^30) r, as fx_udiv takes it.
inline uint64_t short_fixed(uint32_t m, int places)
{
    const fx_reciprocal r = kReciprocal10[places];
    const uint64_t lo = uint64_t{m} * static_cast<uint32_t>(r.m), hi = uint64_t{m} * (r.m >> 32);
    return ((hi + (lo >> 32)) >> 2) >> r.shift;
}

// A file value in the samples' fixed point (2^30 is 1.0). Values of integer
// files scale so that their top code, 2^bits - 1, is 1.0: that is what the
// files of other grading tools and our own exports mean by it.
int32_t to_fixed(const number &n, const depth &d)
{
    if (n.places == 0 && d.bits >= 2 && n.mantissa <= d.top)
        return whole_code_sample(static_cast<uint32_t>(n.mantissa), n.negative, d);
    uint64_t q;
    if (n.mantissa >> 32 == 0 && n.places > 0)
        return finish_fixed(short_fixed(static_cast<uint32_t>(n.mantissa), n.places), n.negative, d);
    uint64_t whole = div_pow10(n.mantissa, n.places);
    uint64_t part = n.mantissa - whole * kPow10[n.places];
    if (whole >= uint64_t{1} << 33) {
        // Far above 2^31 times the top of any range: saturated below.
        q = static_cast<uint64_t>(INT64_MAX);
    } else {
        q = (whole << 30) + div_pow10(part << 30, n.places);
    }
    return finish_fixed(q, n.negative, d);
}

void clear_lut(lut_t *lut)
{
    delete[] lut->samples;
    delete[] lut->axis_positions;
    lut->samples = nullptr;
    lut->axis_positions = nullptr;
    lut->size = 0;
    lut->bits = 0;
}

// The axis positions of a line of `size` numbers in `positions`; false when
// they do not rise. Integer positions all within 2 codes of the even grid
// are that grid, written in whole codes ("0 64 ... 960 1023"): *even.
bool convert_positions(const number *nums, int size, const depth &d, int *positions, bool *even)
{
    bool is_even = d.bits > 0;
    const auto top = static_cast<int64_t>(d.top);
    for (int i = 0; i < size && is_even; i++) {
        const number &p = nums[i];
        int64_t code = static_cast<int64_t>(p.mantissa) * (p.negative ? -1 : 1);
        int64_t off = code * (size - 1) - int64_t{i} * top;
        is_even = p.places == 0 && p.mantissa <= static_cast<uint64_t>(top) && off >= -2 * (size - 1) &&
                  off <= 2 * (size - 1);
    }
    *even = is_even;
    for (int i = 0; i < size; i++) {
        positions[i] = to_fixed(nums[i], d);
        if (i > 0 && positions[i] <= positions[i - 1])
            return false;
    }
    return true;
}

// One pass over the file: tokenises lines and classifies them. The first
// pass sizes the table and keeps the values as they come, to be converted
// once the depth is known at the end: in the table itself when it learns
// the size before the first data line (as the headers of nearly every file
// give it), else in blocks that grow with the rows in file order (a .3dl
// of nothing but rows of codes), copied into the table the row count
// sizes. A file it could not keep takes a second pass, which stores what
// the first one sized.
class lut_parser
{
public:
    // The first pass, keeping into `keep_into` (empty) where it can.
    explicit lut_parser(lut_t *keep_into) : fill_(false), keep_into_(keep_into) {}
    // The second pass.
    lut_parser() : fill_(true) {}

    // What the first pass found.
    long data_lines = 0;
    uint64_t data_max = 0;
    bool data_fractional = false;
    int position_lines = 0;
    int position_count = 0;
    uint64_t position_max = 0;
    bool position_fractional = false;
    int declared_size = -1;
    int declared_bits = -1;
    int own_export_bits = -1;
    bool red_fastest = false;
    // The axis line's numbers and where it is, for the messages.
    number axis_numbers[kLineNumbers] = {};
    long axis_line = 0;

    // Set up by the caller for the second pass.
    int size = 0;
    depth data_depth;
    depth position_depth;
    int *samples = nullptr;
    long sample_entries = 0;
    int *positions = nullptr;
    // What the second pass found: the axis line is the even grid.
    bool positions_even = false;

    bool failed() const { return failed_; }
    // The first pass kept every data line of a table of `size` points in
    // the order of its entries: the table holds them packed.
    bool kept(int size) const { return keep_ == K_KEEPING && keep_size_ == size && keep_red_ == red_fastest; }
    // The first pass kept every data line, blue fastest, in blocks of
    // kGrowEntries entries, the last one partly filled.
    bool grown() const { return keep_ == K_GROWING && keep_red_ == red_fastest; }
    std::vector<std::unique_ptr<int[]>> &grown_blocks() { return grown_; }
    // Why the file was refused and on which line (1 for the first).
    const char *reason() const { return reason_; }
    long fail_line() const { return fail_line_; }

    // Takes the next bytes of the file; p[len] must be readable and hold
    // a byte that is no digit, blank or line end.
    void feed(const uint8_t *p, size_t len)
    {
        size_t i = 0;
        while (i < len && !failed_) {
            if (col_ == 0) {
                size_t used = fill_ || keep_ != K_DROPPED ? plain_data_line<true>(p + i, len - i)
                                                          : plain_data_line<false>(p + i, len - i);
                if (used) {
                    i += used;
                    continue;
                }
            }
            uint8_t b = p[i];
            // Runs of digits inside a number are most of a LUT file: take
            // them in a local loop.
            if ((ns_ == N_INT || ns_ == N_FRAC) && !kw_matching_ && kClass.c[b] == C_DIGIT) {
                uint64_t m = cur_.mantissa;
                int places = cur_.places, digits = digits_;
                bool frac = ns_ == N_FRAC;
                size_t start = i;
                while (i < len && digits < 19 && static_cast<unsigned>(p[i] - '0') < 10) {
                    if (!frac || places < kMaxPlaces) {
                        m = m * 10 + (p[i] - '0');
                        places += frac;
                    }
                    digits++;
                    i++;
                }
                cur_.mantissa = m;
                cur_.places = places;
                digits_ = digits;
                col_ += static_cast<int>(i - start);
                if (i > start)
                    continue;
            }
            if (!kw_matching_) {
                if (b == '.' && ns_ == N_INT) {
                    ns_ = N_FRAC;
                    cur_.fractional = true;
                    col_++;
                    i++;
                    continue;
                }
                if (b == ' ' && (ns_ == N_INT || ns_ == N_FRAC)) {
                    end_number(true);
                    col_++;
                    i++;
                    continue;
                }
            }
            step(b);
            i++;
        }
    }

    void finish()
    {
        if (!failed_)
            end_line();
    }

private:
    enum num_state { N_NONE, N_SIGN, N_INT, N_FRAC, N_EXP, N_EXP_SIGN, N_EXP_DIGITS };
    enum keep_state { K_START, K_KEEPING, K_GROWING, K_DROPPED };

    bool fill_;
    lut_t *keep_into_ = nullptr;
    keep_state keep_ = K_START;
    int keep_size_ = 0;
    long keep_entries_ = 0; // keep_size_ cubed, or the most a table has while growing
    std::vector<std::unique_ptr<int[]>> grown_;
    // Where the next row in file order goes, and the end of its room: the
    // table, or the last block while growing.
    int *keep_at_ = nullptr, *keep_end_ = nullptr;
    bool whole_lines_ = true; // the last plain line held no fractions
    bool keep_red_ = false;
    bool failed_ = false;
    const char *reason_ = nullptr;
    long fail_line_ = 0;
    long lf_ = 0, cr_ = 0;

    // Line state.
    bool comment_ = false;
    bool text_ = false;
    int col_ = 0;
    int kw_ = 0; // keyword being matched
    bool kw_matching_ = true;
    int kw_matched_ = -1;
    int kw_ints_ = 0; // integers followed by a space since the keyword
    int numbers_ = 0;
    uint64_t line_max_ = 0;
    bool line_fractional_ = false;
    number line_nums_[kLineNumbers];
    long red_a_ = 0, red_b_ = 0, red_c_ = 0;

    // Number state.
    num_state ns_ = N_NONE;
    number cur_{};
    int digits_ = 0;
    uint64_t exp_ = 0;
    bool exp_negative_ = false;

    // Keeps the first reason the file is refused for, with its line.
    void fail(const char *why)
    {
        if (failed_)
            return;
        failed_ = true;
        reason_ = why;
        fail_line_ = line();
    }

    // Physical lines for the messages, whether the file ends its lines with
    // LF, CR LF or CR alone: the larger of the two counts.
    void count_line_end(uint8_t b) { (b == '\n' ? lf_ : cr_)++; }
    long line() const { return 1 + (lf_ > cr_ ? lf_ : cr_); }

    void match_keyword(char ch)
    {
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (col_ == 0) {
            // Data lines give up here, on their first character.
            kw_ = kFirstKeyword.k[static_cast<uint8_t>(ch)];
            if (kw_ >= KW_COUNT) {
                kw_matching_ = false;
                return;
            }
        }
        for (;;) {
            const char *k = kKeywords[kw_];
            if (k[col_] == ch) {
                if (k[col_ + 1] == '\0') {
                    kw_matching_ = false;
                    kw_matched_ = kw_;
                    text_ = true;
                    if (kw_ == KW_LUT_1D_SIZE)
                        fail("a 1D table");
                    if (kw_ == KW_LUT_3D_SIZE)
                        red_fastest = true;
                }
                return;
            }
            // Next keyword sharing the characters matched so far.
            int next = kw_ + 1;
            while (next < KW_COUNT && std::strncmp(kKeywords[next], k, col_) != 0)
                next++;
            if (next >= KW_COUNT) {
                kw_matching_ = false;
                return;
            }
            kw_ = next;
        }
    }

    void keyword_integer(uint64_t v)
    {
        int index = kw_ints_++;
        switch (kw_matched_) {
        case KW_CUBE_SIZE:
        case KW_MESHSCMS:
        case KW_LUT_3D_SIZE:
            if (index == 0)
                declared_size = v > kMaxCube ? -2 : static_cast<int>(v);
            break;
        case KW_MESH:
            if (index == 0)
                declared_size = v > 6 ? -2 : (1 << v) + 1;
            else if (index == 1) {
                if (v > 30)
                    fail("a mesh of more than 30 bits");
                else
                    declared_bits = static_cast<int>(v);
            }
            break;
        case KW_MAX_VALUE:
            if (index == 0) {
                declared_bits = v < 2 ? 0 : bit_length(v);
                if (declared_bits > 30)
                    fail("a maximum value of more than 30 bits");
            }
            break;
        default: break;
        }
    }

    void end_number(bool followed_by_space)
    {
        num_state s = ns_;
        ns_ = N_NONE;
        if (digits_ == 0) {
            // A lone sign or point: text.
            text_ = true;
            return;
        }
        number n = cur_;
        if (s == N_EXP || s == N_EXP_SIGN || s == N_EXP_DIGITS) {
            if (!exp_negative_) {
                if (exp_ > 9) {
                    fail("an exponent above 9");
                    return;
                }
                uint64_t m = kPow10[exp_];
                if (n.mantissa > UINT64_MAX / m) {
                    fail("a number beyond 64 bits");
                    return;
                }
                n.mantissa *= m;
            } else {
                n.places += static_cast<int>(exp_);
            }
        }
        if (n.places > kMaxPlaces) {
            int excess = n.places - kMaxPlaces;
            n.mantissa = excess >= 20 ? 0 : n.mantissa / kPow10[excess];
            n.places = kMaxPlaces;
        }
        add_number(n, followed_by_space);
    }

    void add_number(const number &n, bool followed_by_space)
    {
        if (kw_matched_ >= 0 && !n.fractional && !n.negative && followed_by_space)
            keyword_integer(n.mantissa);
        if (numbers_ < kLineNumbers)
            line_nums_[numbers_] = n;
        count_number(n);
    }

    void count_number(const number &n)
    {
        numbers_++;
        // The largest value only sizes integer files: a point or an exponent
        // anywhere keeps the data at 0 bits.
        if (n.fractional)
            line_fractional_ = true;
        else if (!n.negative && n.mantissa > line_max_)
            line_max_ = n.mantissa;
    }

    void end_line()
    {
        if (ns_ != N_NONE)
            end_number(true);
        if (failed_)
            return;
        if (!text_ && numbers_ > 0) {
            if (numbers_ < 3) {
                fail("a line of one or two numbers");
            } else if (numbers_ == 3) {
                data_line();
            } else {
                positions_line();
            }
        }
        comment_ = false;
        text_ = false;
        col_ = 0;
        kw_ = 0;
        kw_matching_ = true;
        kw_matched_ = -1;
        kw_ints_ = 0;
        numbers_ = 0;
        line_max_ = 0;
        line_fractional_ = false;
    }

    // The entry of the next data line (line `index` of the data).
    long next_entry(long index, bool red, long n)
    {
        if (!red)
            return index;
        // Line a + N b + N^2 c holds entry a N^2 + b N + c; the three
        // digits are counted along rather than divided out.
        long entry = red_a_ * n * n + red_b_ * n + red_c_;
        if (++red_a_ == n) {
            red_a_ = 0;
            if (++red_b_ == n) {
                red_b_ = 0;
                red_c_++;
            }
        }
        return entry;
    }

    void data_line()
    {
        long index = data_lines++;
        if (!fill_) {
            if (line_max_ > data_max)
                data_max = line_max_;
            if (line_fractional_)
                data_fractional = true;
            if (keep_ != K_DROPPED)
                keep_line(index);
            return;
        }
        if (index >= sample_entries) {
            fail("more data lines than at the first reading");
            return;
        }
        int *e = samples + next_entry(index, red_fastest, size) * 3;
        e[2] = to_fixed(line_nums_[0], data_depth);
        e[1] = to_fixed(line_nums_[1], data_depth);
        e[0] = to_fixed(line_nums_[2], data_depth);
    }

    // The size the headers gave before the data, 0 for none to trust.
    int size_ahead() const
    {
        if (declared_size >= kMinCube)
            return declared_size;
        if (position_lines == 1 && position_count >= kMinCube && position_count <= kMaxCube)
            return position_count;
        return 0;
    }

    void drop_kept()
    {
        keep_ = K_DROPPED;
        clear_lut(keep_into_);
        grown_.clear();
        keep_at_ = keep_end_ = nullptr;
    }

    // Where the rows go, chosen at the first one.
    [[gnu::noinline]] void start_keeping()
    {
        const int n = size_ahead();
        keep_red_ = red_fastest;
        keep_ = K_DROPPED;
        if (!keep_into_)
            return;
        if (n) {
            if (lut_alloc(keep_into_, n, n * n * n, 1) < 0)
                return;
            keep_ = K_KEEPING;
            keep_size_ = n;
            keep_entries_ = static_cast<long>(n) * n * n;
            keep_at_ = keep_into_->samples;
            keep_end_ = keep_at_ + keep_entries_ * 3;
        } else if (!red_fastest) {
            // Rows in file order need no size to be placed; more than the
            // largest table holds are refused at the end anyway.
            keep_ = K_GROWING;
            keep_entries_ = static_cast<long>(kMaxCube) * kMaxCube * kMaxCube;
        }
    }

    // Room for more rows in file order once keep_end_ is reached: a new
    // block while growing; false when the table is full, the largest table
    // is, or memory is out.
    [[gnu::noinline]] bool more_room()
    {
        constexpr size_t words = static_cast<size_t>(kGrowEntries) * 3;
        if (keep_ != K_GROWING || static_cast<long>(grown_.size()) * kGrowEntries >= keep_entries_)
            return false;
        std::unique_ptr<int[]> block(new (std::nothrow) int[words]);
        if (!block)
            return false;
        keep_at_ = block.get();
        keep_end_ = keep_at_ + words;
        grown_.push_back(std::move(block));
        return true;
    }

    void keep_line(long index)
    {
        if (index == 0) {
            start_keeping();
            if (keep_ == K_DROPPED)
                return;
        }
        // A size or an order declared after the data, more lines than
        // declared or a value too long for a word: the second pass stores
        // it all.
        uint32_t w[3];
        if (keep_red_ != red_fastest || !pack_kept(line_nums_[0], &w[0]) || !pack_kept(line_nums_[1], &w[1]) ||
            !pack_kept(line_nums_[2], &w[2])) {
            drop_kept();
            return;
        }
        int *e;
        if (keep_red_) {
            if (index >= keep_entries_) {
                drop_kept();
                return;
            }
            e = keep_into_->samples + next_entry(index, keep_red_, keep_size_) * 3;
        } else {
            if (keep_at_ == keep_end_ && !more_room()) {
                drop_kept();
                return;
            }
            e = keep_at_;
            keep_at_ += 3;
        }
        e[2] = static_cast<int>(w[0]);
        e[1] = static_cast<int>(w[1]);
        e[0] = static_cast<int>(w[2]);
    }

    void positions_line()
    {
        if (++position_lines > 1) {
            fail("a second axis line");
            return;
        }
        if (!fill_) {
            position_count = numbers_;
            position_max = line_max_;
            position_fractional = line_fractional_;
            std::memcpy(axis_numbers, line_nums_, sizeof(axis_numbers));
            axis_line = line();
            return;
        }
        if (!positions || numbers_ != size) {
            fail("an axis line of another length than at the first reading");
            return;
        }
        if (!convert_positions(line_nums_, size, position_depth, positions, &positions_even))
            fail("axis positions that do not rise");
    }

    static bool is_blank(uint8_t b) { return b == ' ' || b == '\t'; }
    static bool is_digit(uint8_t b) { return static_cast<unsigned>(b - '0') < 10; }

    // Reads "[sign] digits [. digits]" at *at when it ends in a space, a
    // tab or a line end before `end`; false leaves it to the general path.
    // *end must be a byte that is no digit, blank or line end (the reader
    // puts one after each chunk), so that the digit loops need no bound.
    // The integer part is kept short enough that no mantissa can overflow,
    // so this path never has to fail the file.
    //
    // Integer part and kept fraction digits accumulate apart in 32 bits, one
    // multiply-add per digit on the unit, and join in one 32 x 32 product.
    // A pass that keeps no values (Keep false) only needs to know that a
    // number has a point, not its fraction digits.
    template <bool Keep> static bool plain_number(const uint8_t *&at, const uint8_t *end, number *out)
    {
        constexpr int kMaxIntDigits = 10;
        const uint8_t *s = at;
        bool negative = false;
        // Both signs lie below the digits: most numbers pass one test.
        if (*s < '0' && (*s == '-' || *s == '+'))
            negative = *s++ == '-';
        const uint8_t *const int_start = s;
        uint32_t whole = 0;
        for (unsigned d; (d = static_cast<unsigned>(*s - '0')) < 10; s++)
            whole = whole * 10 + d;
        const long int_digits = s - int_start;
        uint64_t mantissa = whole;
        if (int_digits > 9) {
            // Past 32 bits: taken again in 64.
            if (int_digits > kMaxIntDigits)
                return false;
            mantissa = 0;
            for (const uint8_t *t = int_start; t < s; t++)
                mantissa = mantissa * 10 + (*t - '0');
        }
        long frac_digits = 0;
        int places = 0;
        const bool fractional = *s == '.';
        if (fractional) {
            const uint8_t *const frac_start = ++s;
            if (Keep) {
                const uint8_t *const keep_end = frac_start + kMaxPlaces;
                uint32_t fraction = 0;
                for (unsigned d; s < keep_end && (d = static_cast<unsigned>(*s - '0')) < 10; s++)
                    fraction = fraction * 10 + d;
                places = static_cast<int>(s - frac_start);
                mantissa = int_digits > 9 ? mantissa * kPow10[places] + fraction
                                          : uint64_t{whole} * static_cast<uint32_t>(kPow10[places]) + fraction;
            }
            while (is_digit(*s))
                s++;
            frac_digits = s - frac_start;
        }
        if (int_digits + frac_digits == 0 || s >= end || !(is_blank(*s) || kClass.c[*s] == C_EOL))
            return false;
        // Field by field: a whole record built aside and copied costs the
        // unit a round trip through the stack for every number.
        out->mantissa = mantissa;
        out->places = places;
        out->negative = negative;
        out->fractional = fractional;
        at = s;
        return true;
    }

    // Reads three whole numbers of up to nine digits at *at, blanks between
    // them and after, up to a line end before `end`, into m; false when the
    // line is anything else. The lines of an integer file, with everything
    // in 32-bit registers.
    static bool whole_numbers(const uint8_t *&at, const uint8_t *end, uint32_t m[3])
    {
        const uint8_t *s = at;
        for (int k = 0; k < 3; k++) {
            while (is_blank(*s))
                s++;
            const uint8_t *const start = s;
            unsigned d = static_cast<unsigned>(*s - '0');
            if (d >= 10)
                return false;
            uint32_t v = d;
            while ((d = static_cast<unsigned>(*++s - '0')) < 10)
                v = v * 10 + d;
            if (s - start > 9 || !(is_blank(*s) || (k == 2 && (*s == '\n' || *s == '\r'))))
                return false;
            m[k] = v;
        }
        while (is_blank(*s))
            s++;
        if (s >= end || (*s != '\n' && *s != '\r'))
            return false;
        at = s;
        return true;
    }

    // Most lines of a LUT file are three plain numbers. Such a line, when
    // it lies wholly inside the chunk, is read here in one go; the result
    // is what the character-by-character path gives, which takes every
    // other line (keywords, comments, exponents, long numbers, a line cut
    // by the chunk end). Returns the bytes used, line end included, or 0.
    //
    // The numbers are read straight into the line's slots, which the
    // general path fills afresh from the line start when this one gives up.
    // A line of plain numbers matches no keyword (even "3DMESH" needs its
    // letters), so they only need counting. The line state is the fresh one
    // of a line start, so only what a data line changes is reset after.
    template <bool Keep> size_t plain_data_line(const uint8_t *p, size_t len)
    {
        const uint8_t *s = p, *const end = p + len;
        uint64_t line_max = 0;
        bool line_fractional = false;
        // Files keep to one kind of number: after a line with fractions the
        // next is not tried as whole numbers first.
        if (uint32_t m[3]; whole_lines_ && whole_numbers(s, end, m)) {
            for (int k = 0; k < 3; k++) {
                line_nums_[k] = number{m[k], 0, false, false};
                if (m[k] > line_max)
                    line_max = m[k];
            }
        } else {
            for (int k = 0; k < 3; k++) {
                while (is_blank(*s))
                    s++;
                if (!plain_number<Keep>(s, end, &line_nums_[k]))
                    return 0;
            }
            while (is_blank(*s))
                s++;
            if (s >= end || kClass.c[*s] != C_EOL)
                return 0;
            // count_number's work for the three, in registers.
            for (int k = 0; k < 3; k++) {
                const number &n = line_nums_[k];
                if (n.fractional)
                    line_fractional = true;
                else if (!n.negative && n.mantissa > line_max)
                    line_max = n.mantissa;
            }
            whole_lines_ = !line_fractional;
        }
        numbers_ = 3;
        line_max_ = line_max;
        line_fractional_ = line_fractional;
        data_line();
        numbers_ = 0;
        line_max_ = 0;
        line_fractional_ = false;
        count_line_end(*s);
        return static_cast<size_t>(s - p) + 1;
    }

    void start_number(uint8_t b, uint8_t cls)
    {
        cur_ = number{};
        digits_ = 0;
        exp_ = 0;
        exp_negative_ = false;
        if (cls == C_DIGIT) {
            ns_ = N_INT;
            cur_.mantissa = b - '0';
            digits_ = 1;
        } else if (cls == C_SIGN) {
            ns_ = N_SIGN;
            cur_.negative = b == '-';
        } else {
            ns_ = N_FRAC;
            cur_.fractional = true;
        }
    }

    // Feeds one character to the number in progress; false when it cannot
    // continue it.
    bool continue_number(uint8_t b, uint8_t cls)
    {
        switch (cls) {
        case C_DIGIT:
            if (ns_ == N_INT || ns_ == N_SIGN) {
                uint64_t d = b - '0';
                if (cur_.mantissa > (UINT64_MAX - d) / 10) {
                    fail("a number beyond 64 bits");
                    return true;
                }
                cur_.mantissa = cur_.mantissa * 10 + d;
                ns_ = N_INT;
                digits_++;
            } else if (ns_ == N_FRAC) {
                if (cur_.places < kMaxPlaces) {
                    // The kept fraction digits share the mantissa with the
                    // integer part, which may already be long.
                    uint64_t d = b - '0';
                    if (cur_.mantissa > (UINT64_MAX - d) / 10) {
                        fail("a number beyond 64 bits");
                        return true;
                    }
                    cur_.mantissa = cur_.mantissa * 10 + d;
                    cur_.places++;
                }
                digits_++;
            } else {
                if (exp_ > 100000000) {
                    fail("an exponent beyond 64 bits");
                    return true;
                }
                exp_ = exp_ * 10 + (b - '0');
                ns_ = N_EXP_DIGITS;
            }
            return true;
        case C_DOT:
            if (ns_ == N_INT || ns_ == N_SIGN) {
                ns_ = N_FRAC;
                cur_.fractional = true;
                return true;
            }
            return false;
        case C_EXP:
            if ((ns_ == N_INT || ns_ == N_FRAC) && digits_ > 0) {
                ns_ = N_EXP;
                cur_.fractional = true;
                return true;
            }
            return false;
        case C_SIGN:
            if (ns_ == N_EXP) {
                ns_ = N_EXP_SIGN;
                exp_negative_ = b == '-';
                return true;
            }
            return false;
        default: return false;
        }
    }

    void step(uint8_t b)
    {
        uint8_t cls = kClass.c[b];
        if (cls == C_HIGH) {
            fail("a byte above 0x7f");
            return;
        }
        if (cls == C_EOL) {
            end_line();
            count_line_end(b);
            return;
        }
        if (comment_)
            return;
        if (ns_ != N_NONE) {
            if (continue_number(b, cls)) {
                if (kw_matching_)
                    match_keyword(static_cast<char>(b));
                col_++;
                return;
            }
            end_number(cls == C_SPACE || cls == C_HASH);
            if (failed_)
                return;
        }
        if (kw_matching_)
            match_keyword(cls == C_SPACE || cls == C_HASH ? ' ' : static_cast<char>(b));
        col_++;
        switch (cls) {
        case C_SPACE: break;
        case C_HASH:
            comment_ = true;
            kw_matching_ = false;
            break;
        case C_DIGIT:
        case C_SIGN:
        case C_DOT: start_number(b, cls); break;
        default: text_ = true; break;
        }
    }
};

// Runs one pass over the file with a buffer of kReadChunk + 1 bytes; false
// when the file cannot be opened or the parser gave up, with the reason
// logged for whoever wonders why a LUT will not load.
bool run_pass(const char *path, lut_parser &parser, uint8_t *buf)
{
    unique_fd fd = regular_file_open(path);
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_dbg, "lut: '%s' refused: cannot be opened: [%d] %s\n", path, err, strerror(err));
        return false;
    }
    bool first = true;
    for (;;) {
        ssize_t n = plat_read(fd.get(), buf, kReadChunk);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the file like its end does.
        if (n <= 0)
            break;
        if (first)
            parser.own_export_bits = own_export_depth(buf, static_cast<size_t>(n));
        first = false;
        // A byte after the data that cannot continue a number ends the
        // plain path's loops.
        buf[n] = 0;
        parser.feed(buf, static_cast<size_t>(n));
        if (parser.failed())
            break;
    }
    fd.reset();
    parser.finish();
    if (parser.failed()) {
        LOGMSG(LOG_dbg, "lut: '%s' refused: line %ld: %s\n", path, parser.fail_line(), parser.reason());
        return false;
    }
    return true;
}

int cube_root(long count)
{
    for (int n = kMinCube; n <= kMaxCube; n++)
        if (static_cast<long>(n) * n * n == count)
            return n;
    return -1;
}

// A kept word's value in 30 fraction bits, as to_fixed has it for its
// number, whose mantissa is short.
inline uint64_t kept_value(uint32_t word)
{
    const number n = unpack_kept(word);
    const auto m = static_cast<uint32_t>(n.mantissa);
    // Without places the general path's whole part is m and its fraction 0.
    return n.places > 0 ? short_fixed(m, n.places) : uint64_t{m} << 30;
}

// convert_kept's loop for integer files, on its own so that its constants
// stay in registers. Their whole codes up to the top take the 32-bit way.
[[gnu::noinline]] void convert_kept_scaled(const int *kept, int *samples, long count, const depth &d)
{
    const depth local = d;
    const auto top = static_cast<uint32_t>(local.top);
    for (long i = 0; i < count; i++) {
        const auto word = static_cast<uint32_t>(kept[i]);
        if ((word & 0x1e) == 0 && word >> 5 <= top)
            samples[i] = whole_code_sample(word >> 5, (word & 1) != 0, local);
        else
            samples[i] = finish_fixed(kept_value(word), unpack_kept(word).negative, local);
    }
}

// The kept words of the first pass turned into samples; `kept` may be
// `samples` itself.
void convert_kept(const int *kept, int *samples, long count, const depth &d)
{
    // The depth is known before the loop: below 2 bits (the usual file of
    // fractions) nothing is scaled.
    if (d.bits < 2) {
        for (long i = 0; i < count; i++) {
            const auto word = static_cast<uint32_t>(kept[i]);
            samples[i] = signed_sample(kept_value(word), unpack_kept(word).negative);
        }
    } else {
        convert_kept_scaled(kept, samples, count, d);
    }
}

// The rows kept in blocks turned into the samples of `lut`, each block
// freed once it is done with.
void convert_grown(std::vector<std::unique_ptr<int[]>> &blocks, long count, lut_t *lut, const depth &d)
{
    int *to = lut->samples;
    for (std::unique_ptr<int[]> &block : blocks) {
        const long words = std::min(count, kGrowEntries * 3);
        convert_kept(block.get(), to, words, d);
        to += words;
        count -= words;
        block.reset();
    }
}

// Reads the file into `lut`, which may hold the first pass's kept values
// when it fails: the caller clears it then.
int read_file(const char *path, lut_t *lut)
{
    // Big chunks keep the system calls few and let most lines lie wholly
    // inside one chunk, where they are read in one go.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[kReadChunk + 1]);
    if (!buf)
        return 0;
    lut_parser scan(lut);
    if (!run_pass(path, scan, buf.get()))
        return 0;
    int n = cube_root(scan.data_lines);
    if (n < 0) {
        LOGMSG(LOG_dbg, "lut: '%s' refused: %ld data lines, not the cube of a size from 9 to 64\n", path,
               scan.data_lines);
        return 0;
    }
    if (scan.declared_size != -1 && scan.declared_size != n) {
        if (scan.declared_size < 0)
            LOGMSG(LOG_dbg, "lut: '%s' refused: declared size above 64\n", path);
        else
            LOGMSG(LOG_dbg, "lut: '%s' refused: declared size %d, data lines for %d\n", path, scan.declared_size, n);
        return 0;
    }
    if (scan.position_lines && scan.position_count != n) {
        LOGMSG(LOG_dbg, "lut: '%s' refused: axis line of %d positions for size %d\n", path, scan.position_count, n);
        return 0;
    }

    int position_bits = scan.position_fractional ? 0 : depth_for_max(scan.position_max);
    int bits;
    if (scan.declared_bits >= 0)
        bits = scan.declared_bits;
    else if (scan.data_fractional || scan.red_fastest)
        bits = 0;
    else if (scan.own_export_bits >= 0)
        bits = scan.own_export_bits;
    else
        // An integer shaper line tells the depth of the codes the file
        // works in: a dark table with a 10-bit shaper is not 8-bit.
        bits = std::max(depth_for_max(scan.data_max), position_bits);
    if (bits > 30 || position_bits > 30) {
        LOGMSG(LOG_dbg, "lut: '%s' refused: values of more than 30 bits\n", path);
        return 0;
    }

    const bool kept = scan.kept(n), grown = scan.grown();
    if (!kept) {
        clear_lut(lut);
        // Rows kept in an order declared only after them are read again.
        if (!grown)
            scan.grown_blocks().clear();
        if (lut_alloc(lut, n, static_cast<int>(scan.data_lines), scan.position_lines) < 0) {
            LOGMSG(LOG_dbg, "lut: '%s' refused: no memory for %d points\n", path, n);
            return 0;
        }
    }
    lut->bits = bits;
    if (kept || grown) {
        if (grown)
            convert_grown(scan.grown_blocks(), scan.data_lines * 3, lut, depth_of(bits));
        else
            convert_kept(lut->samples, lut->samples, scan.data_lines * 3, depth_of(bits));
        bool even = false;
        if (scan.position_lines &&
            !convert_positions(scan.axis_numbers, n, depth_of(position_bits), lut->axis_positions, &even)) {
            LOGMSG(LOG_dbg, "lut: '%s' refused: line %ld: axis positions that do not rise\n", path, scan.axis_line);
            return 0;
        }
        if (!scan.position_lines || even) {
            delete[] lut->axis_positions;
            lut->axis_positions = nullptr;
        }
        return 1;
    }
    lut_parser fill;
    fill.red_fastest = scan.red_fastest;
    fill.size = n;
    fill.data_depth = depth_of(bits);
    fill.position_depth = depth_of(position_bits);
    fill.samples = lut->samples;
    fill.sample_entries = scan.data_lines;
    fill.positions = lut->axis_positions;
    // The file may have changed since the first pass (a card pulled and put
    // back): only the same shape is accepted.
    if (!run_pass(path, fill, buf.get()))
        return 0;
    if (fill.data_lines != scan.data_lines || fill.position_lines != scan.position_lines) {
        LOGMSG(LOG_dbg, "lut: '%s' refused: changed while it was read\n", path);
        return 0;
    }
    if (fill.positions_even) {
        delete[] lut->axis_positions;
        lut->axis_positions = nullptr;
    }
    return 1;
}

} // namespace

int lut_load_file(const char *path, lut_t *lut)
{
    if (!path || !lut || lut->samples || lut->axis_positions)
        return 0;
    if (read_file(path, lut))
        return 1;
    clear_lut(lut);
    return 0;
}
