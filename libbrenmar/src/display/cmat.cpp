/*
 * Builds and combines 3x4 colour matrices in 16.16 fixed point, each row three gains and an
 * offset, and packs them into 16-bit words. cmat_build_screen chains the steps: saturation and
 * brightness act on YCbCr, the BT.709 conversion takes it to RGB, contrast scales it, and a hue
 * rotation mixes the RGB rows. Products are summed in 64 bits and cut to 32 by fix, so overflow
 * wraps.
 */
#include "brenmar/display/cmat.h"

#include <cmath>

const cmat_t CMAT_IDENTITY = {{{65536, 0, 0, 0}, {0, 65536, 0, 0}, {0, 0, 65536, 0}}};

const cmat_t CMAT_YCBCR709_TO_RGB = {{
    {76309, 0, 117489, -16226768},
    {76309, -13975, -34925, 5071024},
    {76309, 138438, 0, -18908240},
}};

namespace
{

constexpr double kTwoPi = 6.283185307;

// A 64-bit sum of products shifted down to 16.16, keeping the low 32 bits
// as the hardware's arithmetic does.
int32_t fix(int64_t sum) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum >> 16))); }

// Unsigned addition wraps modulo 2^32 instead of being undefined.
int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The low 16 bits are a fraction of a turn: 16384 gives pi/2, 65536 gives 0.
double turns_to_radians(int32_t angle) { return (angle & 0xffff) * kTwoPi / 65536.0; }

uint16_t pack_word(int32_t value, int round, int shift)
{
    return static_cast<uint16_t>((static_cast<int64_t>(value) + round) >> shift);
}

} // namespace

// Column 3 is the offset: b applies first, its offset passing through a's gains before a's offset
// is added.
void cmat_compose(cmat_t *out, const cmat_t *a, const cmat_t *b)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            int64_t sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += static_cast<int64_t>(a->m[i][k]) * b->m[k][j];
            out->m[i][j] = j < 3 ? fix(sum) : wrap_add(a->m[i][3], fix(sum));
        }
    }
}

// Offsets are scaled too, so contrast also moves the constant terms.
void cmat_scale(cmat_t *out, const cmat_t *in, int32_t s)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            out->m[i][j] = fix(static_cast<int64_t>(s) * in->m[i][j]);
}

void cmat_offset_luma(cmat_t *out, const cmat_t *in, int32_t d)
{
    *out = *in;
    out->m[0][3] = wrap_add(in->m[0][3], d);
}

// Mixes rows 1 and 2; with angle 0, c is s and n is 0, a pure saturation.
void cmat_chroma_adjust(cmat_t *out, const cmat_t *in, int32_t angle, int32_t s)
{
    const double rad = turns_to_radians(angle);
    const int64_t c = static_cast<int64_t>(s * std::cos(rad));
    const int64_t n = static_cast<int64_t>(s * std::sin(rad));
    cmat_t r;
    for (int j = 0; j < 4; ++j)
        r.m[0][j] = in->m[0][j];
    for (int j = 0; j < 3; ++j) {
        r.m[1][j] = fix(c * in->m[1][j] + n * in->m[2][j]);
        r.m[2][j] = fix(c * in->m[2][j] - n * in->m[1][j]);
    }
    // The rotation and scale keep chroma 128 where it is: the offset takes
    // back what the gains move it by.
    r.m[1][3] = wrap_add(static_cast<int32_t>((65536 - c - n) * 128), fix(c * in->m[1][3] + n * in->m[2][3]));
    r.m[2][3] = wrap_add(static_cast<int32_t>((65536 - c + n) * 128), fix(c * in->m[2][3] - n * in->m[1][3]));
    *out = r;
}

void cmat_hue_rotate(cmat_t *out, const cmat_t *in, int32_t angle, int32_t scale)
{
    const double rad = turns_to_radians(angle);
    const int64_t kc = static_cast<int64_t>(scale * std::cos(rad));
    const int64_t ks = static_cast<int64_t>(scale * std::sin(rad));
    const int64_t kl = (ks * 113515) >> 16; // sqrt(3) in 16.16
    // With scale 65536 and angle 0, t is 65536 and o and r are 0, the identity; t + o + r is 65536
    // less rounding at any angle.
    const int64_t t = (2 * kc + 65536) / 3;
    const int64_t o = (65536 - kc + kl) / 3;
    const int64_t r = (65536 - kc - kl) / 3;
    const int64_t rot[3][3] = {{t, o, r}, {r, t, o}, {o, r, t}};
    cmat_t res;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            res.m[i][j] = fix(rot[i][0] * in->m[0][j] + rot[i][1] * in->m[1][j] + rot[i][2] * in->m[2][j]);
    *out = res;
}

void cmat_pack(const cmat_t *m, unsigned char out[CMAT_PACKED_SIZE])
{
    int w = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j, ++w) {
            // Gains keep 11 fraction bits (65536 gives 2048), offsets 4 (65536 gives 16), both
            // rounded.
            uint16_t word = j < 3 ? pack_word(m->m[i][j], 16, 5) : pack_word(m->m[i][j], 8192, 12);
            out[2 * w] = static_cast<unsigned char>(word & 0xff);
            out[2 * w + 1] = static_cast<unsigned char>(word >> 8);
        }
    }
}

// 50 gives 65536, no change; 100 gives 81920.
int32_t cmat_brightness_value(int v) { return static_cast<int32_t>((v - 50) * 65536 / 200 + 65536); }

int32_t cmat_gain_value(int v) { return static_cast<int32_t>(v * 65536 / 50); }

int32_t cmat_hue_value(int v) { return static_cast<int32_t>((v - 50) * 65536 / 250); }

void cmat_build_screen(cmat_t *out, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    cmat_t m1, m2;
    cmat_chroma_adjust(&m1, &CMAT_IDENTITY, 0, saturation);
    // The gain's excess times 256 is a 16.16 luma offset: 81920 gives 4194304, that is +64.
    cmat_offset_luma(&m2, &m1, static_cast<int32_t>(static_cast<int64_t>(brightness - 65536) * 256));
    cmat_compose(&m1, &CMAT_YCBCR709_TO_RGB, &m2);
    cmat_scale(&m2, &m1, contrast);
    cmat_hue_rotate(out, &m2, hue, 65536);
}
