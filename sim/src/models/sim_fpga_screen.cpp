#include "sim/models/sim_fpga_screen.h"

#include <algorithm>
#include <cstring>

namespace
{

// Values between the stages are 8-bit code values in units of 1/2048: the
// matrix gains' own unit, so the matrix stage is exact, and 32 code values
// (one lattice cell) are 65536 units. Each stage's output carries half a
// code value of bias (the matrices' offsets, the LUT fields' 4/8), so that
// an 8-bit truncation would round; the LUT takes its input without it.
constexpr int kUnitBits = 11;
constexpr int64_t kHalfCode = 1 << (kUnitBits - 1);
constexpr int64_t kCell = 65536;
constexpr int kLattice = 9;
constexpr int64_t kLatticeTop = kCell * (kLattice - 1);

// The FPGA's own conversion before a matrix is loaded: BT.709 studio range
// to RGB, rows R, G, B of (Y, Cb, Cr, offset) in 16.16, packed as the
// application packs its matrices.
constexpr int32_t kBt709[3][4] = {
    {76309, 0, 117489, -16226768},
    {76309, -13975, -34925, 5071024},
    {76309, 138438, 0, -18908240},
};

// Matrix words as the FPGA reads them: gains in 1/2048, offsets in 1/16 code
// value.
void decode_matrix(const int16_t words[12], int32_t gain[3][3], int32_t offset[3])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            gain[i][j] = words[4 * i + j];
        offset[i] = words[4 * i + 3] * (1 << (kUnitBits - 4));
    }
}

// The built-in conversion as the FPGA holds it: gains and offsets rounded
// to the matrix words' own units, as a loaded matrix is.
struct conversion {
    int32_t gain[3][3];
    int32_t offset[3];
};

const conversion &builtin()
{
    static const conversion c = [] {
        conversion c{};
        int16_t words[12];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                words[4 * i + j] = static_cast<int16_t>((kBt709[i][j] + 16) >> 5);
            words[4 * i + 3] = static_cast<int16_t>((kBt709[i][3] + 8192) >> 12);
        }
        decode_matrix(words, c.gain, c.offset);
        return c;
    }();
    return c;
}

// Index and fraction of a LUT input along one lattice axis.
void axis(int64_t c, int &index, int64_t &fraction)
{
    if (c <= 0) {
        index = 0;
        fraction = 0;
    } else if (c >= kLatticeTop) {
        index = kLattice - 2;
        fraction = kCell;
    } else {
        index = static_cast<int>(c >> 16);
        fraction = c & (kCell - 1);
    }
}

int64_t lerp(int64_t a, int64_t b, int64_t f) { return a + (((b - a) * f) >> 16); }

} // namespace

std::atomic<uint64_t> sim_fpga_screen::next_serial_{1};

sim_fpga_screen::sim_fpga_screen(const std::vector<uint8_t> &matrix, const std::vector<uint8_t> &lut, bool bypass,
                                 const std::vector<uint8_t> &mask)
{
    const conversion &c = builtin();
    std::copy(&c.gain[0][0], &c.gain[0][0] + 9, &gain_[0][0]);
    std::copy(c.offset, c.offset + 3, offset_);
    if (matrix.size() == kMatrixBytes) {
        int16_t words[12];
        for (size_t i = 0; i < 12; ++i)
            words[i] = static_cast<int16_t>(matrix[2 * i] | matrix[2 * i + 1] << 8);
        decode_matrix(words, gain_, offset_);
        has_matrix_ = true;
    }
    if (lut.size() == kLutBytes) {
        lattice_.resize(kLattice * kLattice * kLattice);
        for (size_t p = 0; p < lattice_.size(); ++p)
            for (size_t k = 0; k < 3; ++k) {
                const size_t bit = p * 36 + k * 12;
                const unsigned v = lut[bit / 8] | static_cast<unsigned>(lut[bit / 8 + 1]) << 8;
                const int field = static_cast<int>((v >> (bit % 8)) & 0xfff);
                lattice_[p][k] = (field > 3071 ? field - 4096 : field) * (1 << (kUnitBits - 3));
            }
        has_lut_ = true;
    }
    if (bypass && !mask.empty()) {
        bypass_.assign(static_cast<size_t>(kScreenW) * kScreenH, 0);
        // Two 12-bit codes in three bytes, big-endian by nibbles: bit 11
        // marks a run inside a region, bits 10-0 its length minus 1.
        size_t pos = 0;
        for (size_t i = 0; i + 2 < mask.size() && pos < bypass_.size(); i += 3) {
            const unsigned codes[2] = {static_cast<unsigned>(mask[i] << 4 | mask[i + 1] >> 4),
                                       static_cast<unsigned>((mask[i + 1] & 0xf) << 8 | mask[i + 2])};
            for (unsigned code : codes) {
                const size_t len = (code & 0x7ff) + 1;
                const size_t end = std::min(pos + len, bypass_.size());
                if (code & 0x800)
                    std::fill(bypass_.begin() + static_cast<std::ptrdiff_t>(pos),
                              bypass_.begin() + static_cast<std::ptrdiff_t>(end), 1);
                pos = end;
            }
        }
        // A mask without a region bypasses nothing: the path is then the
        // same everywhere, and a picture line is coloured alike on every row.
        row_bypasses_.assign(kScreenH, 0);
        bool any = false;
        for (int y = 0; y < kScreenH; ++y) {
            const auto row = bypass_.begin() + static_cast<std::ptrdiff_t>(y) * kScreenW;
            row_bypasses_[static_cast<size_t>(y)] = std::find(row, row + kScreenW, 1) != row + kScreenW;
            any |= row_bypasses_[static_cast<size_t>(y)] != 0;
        }
        if (!any) {
            bypass_.clear();
            row_bypasses_.clear();
        }
    }
}

bool sim_fpga_screen::bypassed_at(int x, int y) const
{
    if (bypass_.empty() || x < 0 || y < 0 || x >= kScreenW || y >= kScreenH)
        return false;
    return bypass_[static_cast<size_t>(y) * kScreenW + x] != 0;
}

const uint8_t *sim_fpga_screen::bypass_row(int y) const
{
    if (bypass_.empty() || y < 0 || y >= kScreenH || !row_bypasses_[static_cast<size_t>(y)])
        return nullptr;
    return &bypass_[static_cast<size_t>(y) * kScreenW];
}

uint32_t sim_fpga_screen::rgb(int y, int cb, int cr, bool bypassed) const
{
    const int in[3] = {y, cb, cr};
    int64_t rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] =
            int64_t{gain_[i][0]} * in[0] + int64_t{gain_[i][1]} * in[1] + int64_t{gain_[i][2]} * in[2] + offset_[i];
    if (has_lut_ && !bypassed) {
        // The lattice's component 0 is blue.
        int index[3];
        int64_t frac[3];
        for (int k = 0; k < 3; ++k)
            axis(rgb[2 - k] - kHalfCode, index[k], frac[k]);
        const size_t base = static_cast<size_t>(index[0] + kLattice * (index[1] + kLattice * index[2]));
        const size_t s1 = kLattice, s2 = kLattice * kLattice;
        int64_t result[3];
        for (size_t k = 0; k < 3; ++k) {
            auto at = [&](size_t p) { return int64_t{lattice_[p][k]}; };
            const int64_t e00 = lerp(at(base), at(base + 1), frac[0]);
            const int64_t e10 = lerp(at(base + s1), at(base + s1 + 1), frac[0]);
            const int64_t e01 = lerp(at(base + s2), at(base + s2 + 1), frac[0]);
            const int64_t e11 = lerp(at(base + s2 + s1), at(base + s2 + s1 + 1), frac[0]);
            result[k] = lerp(lerp(e00, e10, frac[1]), lerp(e01, e11, frac[1]), frac[2]);
        }
        for (int k = 0; k < 3; ++k)
            rgb[2 - k] = result[k];
    }
    // The half code value of bias makes this truncation round.
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        out = out << 8 | static_cast<uint32_t>(std::clamp<int64_t>(rgb[i] >> kUnitBits, 0, 255));
    return out;
}

void sim_fpga_screen::line_rgb(const uint8_t *uyvy, size_t bytes, int w, bool bypassed, uint32_t *out) const
{
    if (w <= 0)
        return;
    // Pictures repeat their colours, from frame to frame above all: a
    // direct-mapped table of results per thread, kept while the thread
    // converts with the same screen path, leaves the arithmetic to new
    // colours.
    constexpr int kMemoBits = 16;
    thread_local std::vector<uint64_t> memo;
    thread_local uint64_t memo_owner = 0;
    if (memo_owner != serial_ || memo.empty()) {
        memo.assign(size_t{1} << kMemoBits, ~uint64_t{0});
        memo_owner = serial_;
    }
    auto lookup = [&](int y, int cb, int cr) {
        const uint32_t key = static_cast<uint32_t>(y << 17 | cb << 9 | cr << 1 | (bypassed ? 1 : 0));
        uint64_t &slot = memo[(key * 2654435761u) >> (32 - kMemoBits)];
        if ((slot >> 32) != key)
            slot = uint64_t{key} << 32 | rgb(y, cb, cr, bypassed);
        return static_cast<uint32_t>(slot);
    };
    // A pair like the one before it (a flat area) comes out like it.
    uint8_t last[4] = {};
    bool have_last = false;
    for (int x = 0; x < w; x += 2) {
        const size_t at = static_cast<size_t>(x) * 2;
        if (at + 4 > bytes) {
            // A pair cut short by the end of the line: what is there of it.
            out[x] = at + 2 < bytes ? lookup(uyvy[at + 1], uyvy[at], uyvy[at + 2]) : 0;
            if (x + 1 < w)
                out[x + 1] = 0;
            continue;
        }
        const uint8_t *pair = uyvy + at;
        if (have_last && std::memcmp(pair, last, 4) == 0) {
            out[x] = out[x - 2];
            if (x + 1 < w)
                out[x + 1] = out[x - 1];
            continue;
        }
        std::memcpy(last, pair, 4);
        have_last = true;
        out[x] = lookup(pair[1], pair[0], pair[2]);
        if (x + 1 < w)
            out[x + 1] = lookup(pair[3], pair[0], pair[2]);
    }
}
