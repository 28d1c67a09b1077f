#include "app/color/clut.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "app/looks/fixed_point.h"
#include "app/looks/look.h"

namespace
{

// Appends points of three 12-bit fields to a little-endian bit stream. Two
// points fill nine bytes, so a point starts on a byte or half way through
// one, and is written whole rather than a field and a byte at a time.
class point_writer
{
public:
    explicit point_writer(uint8_t *out) : out_(out) {}
    void put(unsigned f0, unsigned f1, unsigned f2)
    {
        // The point's low 32 bits and the top four bits of its last field.
        const uint32_t low = (f0 & 0xFFF) | ((f1 & 0xFFF) << 12) | (f2 << 24);
        const uint32_t top = (f2 >> 8) & 0xF;
        if (!half_) {
            out_[0] = static_cast<uint8_t>(low);
            out_[1] = static_cast<uint8_t>(low >> 8);
            out_[2] = static_cast<uint8_t>(low >> 16);
            out_[3] = static_cast<uint8_t>(low >> 24);
            out_ += 4;
            pending_ = top;
        } else {
            out_[0] = static_cast<uint8_t>(pending_ | (low << 4));
            out_[1] = static_cast<uint8_t>(low >> 4);
            out_[2] = static_cast<uint8_t>(low >> 12);
            out_[3] = static_cast<uint8_t>(low >> 20);
            out_[4] = static_cast<uint8_t>((low >> 28) | (top << 4));
            out_ += 5;
        }
        half_ = !half_;
    }
    void flush()
    {
        if (half_)
            *out_++ = static_cast<uint8_t>(pending_);
        half_ = false;
    }

private:
    uint8_t *out_;
    uint32_t pending_ = 0;
    bool half_ = false;
};

int32_t field_value(unsigned field)
{
    int v = static_cast<int>(field & 0xFFF);
    return v > 3071 ? v - 4096 : v;
}

// The three fields of point p; inline, as the correction step reads eight
// points per sample. Two points fill nine bytes: an even point starts on a
// byte, an odd one half way through the fifth.
inline void unpack_point(const uint8_t *data, size_t p, unsigned fields[3])
{
    const uint8_t *b = data + (p >> 1) * 9;
    if (p & 1) {
        fields[0] = (b[4] >> 4) | (static_cast<unsigned>(b[5]) << 4);
        fields[1] = b[6] | ((b[7] & 0xFu) << 8);
        fields[2] = (b[7] >> 4) | (static_cast<unsigned>(b[8]) << 4);
    } else {
        fields[0] = b[0] | ((b[1] & 0xFu) << 8);
        fields[1] = (b[1] >> 4) | (static_cast<unsigned>(b[2]) << 4);
        fields[2] = b[3] | ((b[4] & 0xFu) << 8);
    }
}

} // namespace

unsigned clut_field(int32_t c)
{
    int32_t f = (c >> 13) + 4;
    if (f > 3071)
        return 3071;
    if (f < -1024)
        return 0xC00;
    return static_cast<unsigned>(f) & 0xFFF;
}

void clut_unpack_point(const uint8_t *data, size_t p, unsigned fields[3]) { unpack_point(data, p, fields); }

void clut_lattice_build(const clut_step_t *chain, uint8_t *out, int n)
{
    if (n < 2)
        return;
    int step = 256 / (n - 1);
    // One state of the chain's looks for the whole lattice.
    const look_apply_pass pass;
    point_writer w(out);
    for (int i2 = 0; i2 < n; i2++) {
        for (int i1 = 0; i1 < n; i1++) {
            for (int i0 = 0; i0 < n; i0++) {
                int32_t rgb[3] = {(i0 * step) << 16, (i1 * step) << 16, (i2 * step) << 16};
                for (const clut_step_t *s = chain; s && s->operation; s++)
                    s->operation(rgb, s->argument);
                w.put(clut_field(rgb[0]), clut_field(rgb[1]), clut_field(rgb[2]));
            }
        }
    }
    w.flush();
}

void clut_step_gains(int32_t *rgb, const void *arg)
{
    const auto *gains = static_cast<const int32_t *>(arg);
    for (int c = 0; c < 3; c++)
        rgb[c] = fx_mul(rgb[c], gains[c]);
}

namespace
{

// (a * b) >> 16 for |a| < 2^47 without a 128-bit product, which the unit's
// 32-bit compiler does not have: the low 16 bits of `a` are multiplied
// apart, so that both products fit in 64 bits and the floor is the same.
int64_t mul_shr16(int64_t a, int32_t b) { return (a >> 16) * b + (((a & 0xffff) * b) >> 16); }

} // namespace

void clut_step_levels(int32_t *rgb, const void *arg)
{
    const auto *levels = static_cast<const int32_t *>(arg);
    int64_t d = (static_cast<int64_t>(levels[0]) - 65536) * 256;
    // With the offset sum in 32 bits (the usual levels) the product is one
    // 32 x 32 multiplication, the same floor as the split one.
    const bool narrow = d == static_cast<int32_t>(d);
    for (int c = 0; c < 3; c++) {
        int32_t x;
        int64_t v = narrow && !__builtin_add_overflow(rgb[c], static_cast<int32_t>(d), &x)
                        ? (int64_t{x} * levels[1]) >> 16
                        : mul_shr16(rgb[c] + d, levels[1]);
        rgb[c] = fx_sat32(v);
    }
}

void clut_step_correction(int32_t *rgb, const void *arg)
{
    const auto *t = static_cast<const clut_table_t *>(arg);
    int n = t->size;
    int index[3], next[3];
    int32_t frac[3];
    for (int c = 0; c < 3; c++) {
        // Below 0 the lookup stays on the first point: the plain fraction of
        // a negative value would wrap round to the top of the cell.
        if (rgb[c] < 0) {
            index[c] = 0;
            frac[c] = 0;
        } else {
            int i = rgb[c] >> (t->shift + 16);
            index[c] = i > n - 1 ? n - 1 : i;
            frac[c] = (rgb[c] >> t->shift) & 0xFFFF;
        }
        next[c] = index[c] < n - 1 ? index[c] + 1 : index[c];
    }
    // Corner k (bit 0 along axis 0, bit 1 along axis 1, bit 2 along axis 2).
    const size_t base = index[0] + n * (index[1] + static_cast<size_t>(n) * index[2]);
    const size_t step[3] = {static_cast<size_t>(next[0] - index[0]), static_cast<size_t>(next[1] - index[1]) * n,
                            static_cast<size_t>(next[2] - index[2]) * n * n};
    // Entries are fields (-1024..3071) times 8192, so every value below
    // stays within 2^25 in size. Along the first axis the factor 8192 comes
    // out of the difference, (B - A) 8192 f / 2^16 = (B - A) f / 8, whose
    // product fits 32 bits; further on the differences are whole values and
    // their products 32 x 32 ones.
    auto first = [](int32_t a, int32_t b, int32_t f) { return a * 8192 + (((b - a) * f) >> 3); };
    auto lerp = [](int32_t a, int32_t b, int32_t f) { return a + static_cast<int32_t>((int64_t{b - a} * f) >> 16); };
    // The four pairs of corners along the first axis (pair j: bit 0 along
    // axis 1, bit 1 along axis 2).
    const size_t pair[4] = {base, base + step[1], base + step[2], base + step[1] + step[2]};
    int32_t e[4][3];
    // Unrolled, the corners' fields stay in registers rather than going
    // through arrays on the stack.
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
        unsigned a[3], b[3];
        unpack_point(t->data, pair[j], a);
        unpack_point(t->data, pair[j] + step[0], b);
#pragma GCC unroll 3
        for (int c = 0; c < 3; c++)
            e[j][c] = first(field_value(a[c]), field_value(b[c]), frac[0]);
    }
    for (int c = 0; c < 3; c++) {
        int32_t f0 = lerp(e[0][c], e[1][c], frac[1]);
        int32_t f1 = lerp(e[2][c], e[3][c], frac[1]);
        rgb[c] = lerp(f0, f1, frac[2]) - 32768;
    }
}

// ---- panel correction tables ----

namespace
{

struct xy {
    double x, y;
};

// A colour space by its primaries in component order (blue, green, red) and
// its white point.
struct colour_space {
    xy primaries[3];
    xy white;
};

constexpr xy kD65 = {0.3127, 0.3290};
constexpr colour_space kRec709 = {{{0.150, 0.060}, {0.300, 0.600}, {0.640, 0.330}}, kD65};
constexpr colour_space kRec601Ntsc = {{{0.155, 0.070}, {0.310, 0.595}, {0.630, 0.340}}, kD65};
constexpr colour_space kDciP3 = {{{0.150, 0.060}, {0.265, 0.690}, {0.680, 0.320}}, {0.314, 0.351}};

// A panel: its measured primaries, and the code values (blue, green, red,
// on the 0..256 scale of the lattice) it is driven with to show the
// source's white at the panel's calibrated white. The panel's own white
// point drops out of the conversion: the white drive absorbs it.
struct panel {
    colour_space native;
    double white_drive[3];
};

constexpr panel kPanelSb = {{{{0.134592, 0.046076}, {0.282536, 0.580}, {0.620, 0.340}}, {0.300, 0.320}},
                            {188.5, 213.25, 255.75}};
constexpr panel kPanelHb = {{{{0.146, 0.062}, {0.318, 0.612}, {0.638, 0.334}}, {0.305, 0.325}}, {236.0, 244.5, 255.75}};
constexpr panel kPanelOled = {{{{0.140, 0.052}, {0.212, 0.708}, {0.678, 0.321}}, {0.3127, 0.3290}},
                              {247.0, 251.5, 255.75}};

constexpr double kGamma = 2.2;

struct mat3 {
    double m[3][3];
};

mat3 multiply(const mat3 &a, const mat3 &b)
{
    mat3 r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

mat3 inverse(const mat3 &a)
{
    const double(*m)[3] = a.m;
    double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    mat3 r;
    r.m[0][0] = c00 / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = c01 / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = c02 / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

void apply(const mat3 &a, const double v[3], double out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = a.m[i][0] * v[0] + a.m[i][1] * v[1] + a.m[i][2] * v[2];
}

// Linear RGB (component order) to CIE XYZ, white at Y = 1.
mat3 to_xyz(const colour_space &cs)
{
    mat3 p;
    for (int j = 0; j < 3; j++) {
        const xy &c = cs.primaries[j];
        p.m[0][j] = c.x / c.y;
        p.m[1][j] = 1.0;
        p.m[2][j] = (1.0 - c.x - c.y) / c.y;
    }
    double w[3] = {cs.white.x / cs.white.y, 1.0, (1.0 - cs.white.x - cs.white.y) / cs.white.y}, s[3];
    apply(inverse(p), w, s);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            p.m[i][j] *= s[j];
    return p;
}

// Linear-light conversion of the source space to the panel's drive, scaled
// so that the source's white gives the panel's white drive.
mat3 panel_matrix(const colour_space &source, const panel &p)
{
    mat3 c = multiply(inverse(to_xyz(p.native)), to_xyz(source));
    double ones[3] = {1.0, 1.0, 1.0}, row[3];
    apply(c, ones, row);
    for (int i = 0; i < 3; i++) {
        double gain = std::pow(p.white_drive[i] / 256.0, kGamma) / row[i];
        for (int j = 0; j < 3; j++)
            c.m[i][j] *= gain;
    }
    return c;
}

unsigned drive_field(double linear)
{
    double v = std::copysign(std::pow(std::fabs(linear), 1.0 / kGamma), linear) * 2048.0;
    long f = std::lround(v) + 4;
    if (f > 3071)
        f = 3071;
    if (f < -1024)
        f = -1024;
    return static_cast<unsigned>(f) & 0xFFF;
}

void build_table(std::vector<uint8_t> &data, const mat3 *m)
{
    constexpr int n = CLUT_TABLE_SIZE;
    data.assign(CLUT_TABLE_BYTES, 0);
    point_writer w(data.data());
    for (int i2 = 0; i2 < n; i2++) {
        for (int i1 = 0; i1 < n; i1++) {
            for (int i0 = 0; i0 < n; i0++) {
                if (!m) {
                    w.put(128 * i0 + 4, 128 * i1 + 4, 128 * i2 + 4);
                    continue;
                }
                double in[3] = {std::pow(i0 / 16.0, kGamma), std::pow(i1 / 16.0, kGamma), std::pow(i2 / 16.0, kGamma)};
                double out[3];
                apply(*m, in, out);
                w.put(drive_field(out[0]), drive_field(out[1]), drive_field(out[2]));
            }
        }
    }
    w.flush();
}

// Each table is built when first asked for: a unit uses the one of its
// panel and colour space, and the others cost some 30,000 pow calls each,
// most of a start's arithmetic.
std::once_flag table_once[CLUT_TABLE_COUNT];
std::vector<uint8_t> table_data[CLUT_TABLE_COUNT];
clut_table_t tables[CLUT_TABLE_COUNT];

void build_correction_table(int t)
{
    // 0 native; 1 to 3 Rec.709 on the panels of hardware models 1 to 3;
    // 4 Rec.601 NTSC and 5 DCI-P3 on the model 3 panel, the only model
    // whose menu offers them (on another panel they would tint every grey).
    mat3 m{};
    switch (t) {
    case 1: m = panel_matrix(kRec709, kPanelSb); break;
    case 2: m = panel_matrix(kRec709, kPanelHb); break;
    case 3: m = panel_matrix(kRec709, kPanelOled); break;
    case 4: m = panel_matrix(kRec601Ntsc, kPanelOled); break;
    case 5: m = panel_matrix(kDciP3, kPanelOled); break;
    default: break;
    }
    build_table(table_data[t], t == 0 ? nullptr : &m);
    tables[t] = {table_data[t].data(), CLUT_TABLE_SIZE, 4};
}

} // namespace

const clut_table_t *clut_correction_table(int index)
{
    if (index < 0 || index >= CLUT_TABLE_COUNT)
        return nullptr;
    std::call_once(table_once[index], build_correction_table, index);
    return &tables[index];
}
