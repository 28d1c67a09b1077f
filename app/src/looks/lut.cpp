#include "app/looks/lut.h"

#include <new>

lut_t *lut_new(void)
{
    lut_t *lut = new (std::nothrow) lut_t;
    if (!lut)
        return nullptr;
    lut->refs = 1;
    lut->size = 0;
    lut->bits = 0;
    lut->axis_positions = nullptr;
    lut->samples = nullptr;
    return lut;
}

lut_t *lut_ref(lut_t *lut)
{
    if (!lut)
        return nullptr;
    std::lock_guard<std::mutex> g(lut->lock);
    lut->refs++;
    return lut;
}

void lut_unref(lut_t *lut)
{
    if (!lut)
        return;
    {
        std::lock_guard<std::mutex> g(lut->lock);
        if (lut->refs > 0)
            lut->refs--;
        if (lut->refs > 0)
            return;
    }
    // The count reached 0: no other holder is left to take the lock.
    delete[] lut->axis_positions;
    delete[] lut->samples;
    delete lut;
}

int lut_alloc(lut_t *lut, int size, int entries, int positions)
{
    if (!lut || lut->samples || lut->axis_positions || size < 0 || entries < 0)
        return -1;
    int *samples = new (std::nothrow) int[static_cast<size_t>(entries) * 3 + 1]();
    int *pos = nullptr;
    if (positions)
        pos = new (std::nothrow) int[static_cast<size_t>(size) + 1]();
    if (!samples || (positions && !pos)) {
        delete[] samples;
        delete[] pos;
        return -1;
    }
    lut->samples = samples;
    lut->axis_positions = pos;
    lut->size = size;
    return 0;
}

namespace
{

// ---- trilinear look-up ----

constexpr uint32_t kFracMax = 0xFFFFFFFFu;

// Where a cell starts on an axis of n1 + 1 evenly spaced points,
// floor(i x 2^24 / n1) for cell i < n1, is (i x m) >> 16 with
// m = ceil(2^40 / n1): m exceeds 2^40 / n1 by less than one, so the product
// exceeds i x 2^40 / n1 by less than i < 2^7, which shifted down stays
// below 2^-9, less than the 1 / n1 that separates i x 2^24 / n1 from the
// next whole number above it. The unit has no divide instruction.
constexpr int kCellStarts = 128;
struct cell_start_table {
    uint64_t m[kCellStarts];
};
constexpr cell_start_table cell_starts()
{
    cell_start_table t{};
    for (int d = 1; d < kCellStarts; d++)
        t.m[d] = ((uint64_t{1} << 40) + static_cast<uint64_t>(d) - 1) / static_cast<uint64_t>(d);
    return t;
}
constexpr cell_start_table kCellStart = cell_starts();

// Cell index and 32-bit fraction of one input component.
void locate(int32_t v, const lut_t *lut, int *x, uint32_t *f)
{
    int n = lut->size;
    if (v < 0) {
        *x = 0;
        *f = 0;
        return;
    }
    if (v > 0xFEFFFF) {
        *x = n - 2;
        *f = kFracMax;
        return;
    }
    if (const int *pos = lut->axis_positions) {
        int64_t p = static_cast<int64_t>(v) * 64;
        if (p < pos[0]) {
            *x = 0;
            *f = 0;
            return;
        }
        if (p >= pos[n - 1]) {
            *x = n - 2;
            *f = kFracMax;
            return;
        }
        // First position above p, minus one; positions rise strictly.
        int lo = 0, hi = n - 1;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (pos[mid] > p)
                hi = mid;
            else
                lo = mid;
        }
        uint64_t q = (static_cast<uint64_t>(p - pos[lo]) << 32) / static_cast<uint64_t>(pos[lo + 1] - pos[lo]);
        *x = lo;
        *f = q > kFracMax ? kFracMax : static_cast<uint32_t>(q);
        return;
    }
    int64_t n1 = n - 1;
    if (n1 < kCellStarts) {
        // v < 2^24 and n1 < 2^7: every product fits 32 bits, and the cell's
        // start needs no division.
        const uint32_t d = static_cast<uint32_t>(n1);
        const uint32_t xi = (static_cast<uint32_t>(v) * d) >> 24;
        const auto g = static_cast<uint32_t>((uint64_t{xi} * kCellStart.m[d]) >> 16);
        const uint32_t r = (static_cast<uint32_t>(v) - g) * d; // below 2^24 + d
        *x = static_cast<int>(xi);
        *f = r >= (1u << 24) ? kFracMax : r << 8;
        return;
    }
    int64_t xi = (static_cast<int64_t>(v) * n1) >> 24;
    int64_t g = (xi << 24) / n1;
    uint64_t q = static_cast<uint64_t>(v - g) * static_cast<uint64_t>(n1) * 256;
    *x = static_cast<int>(xi);
    *f = q > kFracMax ? kFracMax : static_cast<uint32_t>(q);
}

// a + (b - a) * f / 2^32, rounded. The result lies between a and b, so it
// is a 32-bit value like them, and only the difference needs 33 bits: its
// high word, 0 or -1, and its low word are multiplied apart.
inline int32_t lerp(int32_t a, int32_t b, uint32_t f)
{
    int64_t d = int64_t{b} - a;
    int64_t high = (d >> 32) * static_cast<int64_t>(f);
    uint64_t low = (static_cast<uint64_t>(d) & 0xffffffffu) * f + (uint64_t{1} << 31);
    return static_cast<int32_t>(a + high + static_cast<int64_t>(low >> 32));
}

} // namespace

void lut_apply(int32_t *rgb, const void *arg)
{
    const auto *lut = static_cast<const lut_t *>(arg);
    if (!lut || !lut->samples || lut->size < 2)
        return;
    int n = lut->size;
    int x[3];
    uint32_t f[3];
    for (int c = 0; c < 3; c++)
        locate(rgb[c], lut, &x[c], &f[c]);
    size_t s0 = 3, s1 = static_cast<size_t>(n) * 3, s2 = static_cast<size_t>(n) * n * 3;
    const int *base = lut->samples + (x[0] + static_cast<size_t>(n) * (x[1] + static_cast<size_t>(n) * x[2])) * 3;
    for (int c = 0; c < 3; c++) {
        const int *p = base + c;
        int32_t e00 = lerp(p[0], p[s0], f[0]);
        int32_t e10 = lerp(p[s1], p[s1 + s0], f[0]);
        int32_t e01 = lerp(p[s2], p[s2 + s0], f[0]);
        int32_t e11 = lerp(p[s2 + s1], p[s2 + s1 + s0], f[0]);
        int32_t e0 = lerp(e00, e10, f[1]);
        int32_t e1 = lerp(e01, e11, f[1]);
        rgb[c] = lerp(e0, e1, f[2]) >> 6;
    }
}
