// The hardware scopes of the simulated FPGA and its audio meters, each a
// picture laid over the frame: a dark box at the scope's opacity with a dim
// graticule, and the trace, brighter where more of the picture falls.
//
// Where they sit, on a frame of w x h:
//   waveform: full width, a third of the height at the bottom (full width
//     tall: half the height), or small, a third of each in the corner its
//     location gives;
//   RGB parade: full width at the bottom, a third (tall: half) of the
//     height, the three channels side by side;
//   vectorscope: a square of a third of the height in the upper right;
//   histogram: a third of the width and a quarter of the height in the
//     upper left, half transparent;
//   audio meters: two columns of eight segments at the right edge, below
//     the vectorscope.
#include <algorithm>
#include <cmath>

#include "sim_fpga_stages.h"

namespace
{

const fpga_ycc kBlack{16, 128, 128};
const fpga_ycc kGraticule{60, 128, 128};
constexpr int kTraceFloor = 110; // the dimmest trace luma, above the graticule's

// Row of a box `bh` high that shows code value v (0 at the bottom edge,
// 255 at the top).
int row_of(int v, int bh) { return (bh - 1) - v * (bh - 1) / 255; }

// `c` dimmed toward black by i out of 255.
fpga_ycc dimmed(fpga_ycc c, int i)
{
    return {static_cast<uint8_t>(16 + (c.y - 16) * i / 255), static_cast<uint8_t>(128 + (c.cb - 128) * i / 255),
            static_cast<uint8_t>(128 + (c.cr - 128) * i / 255)};
}

// Hit counts per cell of a box: column by row, each held at 65535 once it
// gets there (a trace is at full brightness long before).
struct hits {
    int w = 0, h = 0;
    std::vector<uint16_t> n;
    void reset(int width, int height)
    {
        w = width;
        h = height;
        n.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }
    uint32_t at(int x, int y) const
    {
        return n[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    void hit(int x, int y) { hit_at(&n[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]); }
    static void hit_at(uint16_t *c) { *c = static_cast<uint16_t>(*c + (*c != 0xffff)); }
};

// The trace of `h` at (x0, y0) of the overlay, in `colour`: a cell hit by
// `full` samples or more is at full brightness, one hit by fewer dimmer.
// `dot` pixels square per cell (a flat colour in a vectorscope would be a
// single pixel otherwise).
void draw_trace(fpga_overlay &o, const hits &h, int x0, int y0, uint32_t full, fpga_ycc colour, int dot = 1)
{
    full = std::max<uint32_t>(full, 1);
    for (int y = 0; y < h.h; ++y)
        for (int x = 0; x < h.w; ++x) {
            const uint32_t c = h.at(x, y);
            if (c == 0)
                continue;
            const int i =
                kTraceFloor + static_cast<int>(std::min<uint32_t>(c * (255 - kTraceFloor) / full, 255 - kTraceFloor));
            if (dot == 1) {
                o.set(x0 + x, y0 + y, dimmed(colour, i));
            } else {
                const int px = x0 + x - dot / 2, py = y0 + y - dot / 2;
                o.fill(px, py, px + dot, py + dot, dimmed(colour, i));
            }
        }
}

// Graticule lines across a box `bw` wide at the rows of the given levels.
void graticule(fpga_overlay &o, int x0, int bw, int bh, std::initializer_list<int> levels)
{
    for (int v : levels)
        o.fill(x0, row_of(v, bh), x0 + bw, row_of(v, bh) + 1, kGraticule);
}

// Frame column to box column, for a box `bw` wide over the picture's
// width.
void columns(std::vector<int> &map, const fpga_measured &m, int bw)
{
    map.resize(static_cast<size_t>(m.w));
    for (int x = 0; x < m.w; ++x)
        map[static_cast<size_t>(x)] = static_cast<int>(static_cast<long long>(m.column(x)) * bw / m.w);
}

void waveform(const fpga_scopes &s, const fpga_measured &m, fpga_overlay &o)
{
    int bw = m.w, bh = s.waveform_size == 1 ? m.h / 2 : m.h / 3;
    int x = 0, y = m.h - bh;
    if (s.waveform_size == 2) {
        bw = (m.w / 3) & ~1;
        x = (s.waveform_corner & 1) ? m.w - bw : 0;
        y = (s.waveform_corner & 2) ? 0 : m.h - bh;
    }
    o.reset(x, y, bw, bh, kBlack, s.waveform_alpha);
    if (bw <= 0 || bh <= 0)
        return;
    if (s.waveform_mode == 0)
        graticule(o, 0, bw, bh, {16, 126, 235});
    else
        graticule(o, 0, bw, bh, {16, 128, 240});
    thread_local std::vector<int> map;
    thread_local hits h;
    columns(map, m, bw);
    h.reset(bw, bh);
    // Where each code value's row starts among the counts.
    size_t row_start[256];
    for (int v = 0; v < 256; ++v)
        row_start[v] = static_cast<size_t>(row_of(v, bh)) * static_cast<size_t>(bw);
    // Luma: every pixel's own; Cb or Cr: its pair's, for both pixels.
    const int first = s.waveform_mode == 0 ? 1 : s.waveform_mode == 1 ? 0 : 2;
    const int second = s.waveform_mode == 0 ? 3 : first;
    uint16_t *const counts = h.n.data();
    for (int fy = 0; fy < m.h; ++fy) {
        const uint8_t *pair = m.row(fy);
        for (int fx = 0; fx + 1 < m.w; fx += 2, pair += 4) {
            h.hit_at(counts + row_start[pair[first]] + static_cast<size_t>(map[static_cast<size_t>(fx)]));
            h.hit_at(counts + row_start[pair[second]] + static_cast<size_t>(map[static_cast<size_t>(fx) + 1]));
        }
    }
    // A column of the box sees about m.w / bw frame columns of m.h samples.
    draw_trace(o, h, 0, 0, static_cast<uint32_t>(m.h * std::max(m.w / bw, 1)), {235, 128, 128});
}

void parade(const fpga_scopes &s, const fpga_measured &m, fpga_overlay &o)
{
    const int bw = m.w, bh = s.parade_size == 1 ? m.h / 2 : m.h / 3;
    o.reset(0, m.h - bh, bw, bh, kBlack, s.parade_alpha);
    const int part = (bw / 3) & ~1;
    if (part <= 2 || bh <= 0)
        return;
    // The channels' places from the left: R, G, B, or G, B, R.
    const int place[3] = {s.parade_gbr ? 2 : 0, s.parade_gbr ? 0 : 1, s.parade_gbr ? 1 : 2};
    // Light tints of the primaries: a pure blue trace on black is hard to
    // see.
    const fpga_ycc colours[3] = {fpga_ycc_of_rgb(0xff6060), fpga_ycc_of_rgb(0x60ff60), fpga_ycc_of_rgb(0x7090ff)};
    thread_local std::vector<int> map;
    thread_local hits h[3];
    // Each channel's trace is two columns narrower than its part: a gap.
    columns(map, m, part - 2);
    for (auto &c : h)
        c.reset(part - 2, bh);
    for (int fy = 0; fy < m.h; ++fy) {
        const uint8_t *line = m.row(fy);
        for (int fx = 0; fx < m.w; ++fx) {
            const int l = line[2 * fx + 1], cb = line[(fx & ~1) * 2], cr = line[(fx & ~1) * 2 + 2];
            const int col = map[static_cast<size_t>(fx)];
            h[0].hit(col, row_of(fpga_clamp8(fpga_red(l, cr)), bh));
            h[1].hit(col, row_of(fpga_clamp8(fpga_green(l, cb, cr)), bh));
            h[2].hit(col, row_of(fpga_clamp8(fpga_blue(l, cb)), bh));
        }
    }
    const uint32_t full = static_cast<uint32_t>(m.h * std::max(m.w / (part - 2), 1));
    for (int c = 0; c < 3; ++c) {
        const int x0 = place[c] * part + 1;
        graticule(o, x0, part - 2, bh, {16, 126, 235});
        draw_trace(o, h[c], x0, 0, full, colours[c]);
    }
}

void vectorscope(const fpga_scopes &s, const fpga_measured &m, fpga_overlay &o)
{
    const int size = (m.h / 3) & ~1;
    o.reset(m.w - size, 0, size, size, kBlack, s.vectorscope_alpha);
    if (size < 8)
        return;
    const int centre = size / 2, radius = size / 2 - 4;
    // Cb to the right, Cr upward; the edge of the circle is the largest
    // chroma a studio-range signal carries.
    auto place = [&](int cb, int cr, int *x, int *y) {
        *x = std::clamp(centre + (cb - 128) * radius / 112, 0, size - 1);
        *y = std::clamp(centre - (cr - 128) * radius / 112, 0, size - 1);
    };
    for (int dy = 0; dy <= radius; ++dy) {
        const int dx = static_cast<int>(std::lround(std::sqrt(double(radius * radius - dy * dy))));
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                o.set(centre + sx * dx, centre + sy * dy, kGraticule);
                o.set(centre + sy * dy, centre + sx * dx, kGraticule);
            }
    }
    o.fill(centre - radius, centre, centre + radius + 1, centre + 1, kGraticule);
    o.fill(centre, centre - radius, centre + 1, centre + radius + 1, kGraticule);
    // Targets: the 75 % colour bars (yellow, cyan, green, magenta, red, blue).
    static const int kTargets[6][2] = {{44, 136}, {147, 44}, {63, 52}, {193, 204}, {109, 212}, {212, 120}};
    for (const auto &t : kTargets) {
        int tx, ty;
        place(t[0], t[1], &tx, &ty);
        o.fill(tx - 3, ty - 3, tx + 4, ty - 2, kGraticule);
        o.fill(tx - 3, ty + 3, tx + 4, ty + 4, kGraticule);
        o.fill(tx - 3, ty - 3, tx - 2, ty + 4, kGraticule);
        o.fill(tx + 3, ty - 3, tx + 4, ty + 4, kGraticule);
    }
    thread_local hits h;
    h.reset(size, size);
    for (int fy = 0; fy < m.h; ++fy) {
        const uint8_t *line = m.row(fy);
        for (int fx = 0; fx + 1 < m.w; fx += 2) {
            int x, y;
            place(line[2 * fx], line[2 * fx + 2], &x, &y);
            h.hit(x, y);
        }
    }
    // A colour that covers a sixty-fourth of the picture is at full
    // brightness.
    draw_trace(o, h, 0, 0, static_cast<uint32_t>(m.h * (m.w / 2) / 64), {235, 128, 128}, 3);
}

void histogram(const fpga_measured &m, fpga_overlay &o)
{
    const int bw = (m.w / 3) & ~1, bh = m.h / 4;
    o.reset(0, 0, bw, bh, kBlack, 128);
    if (bw <= 0 || bh <= 4)
        return;
    uint32_t counts[256] = {};
    for (int fy = 0; fy < m.h; ++fy) {
        const uint8_t *line = m.row(fy);
        for (int fx = 0; fx < m.w; ++fx)
            ++counts[line[2 * fx + 1]];
    }
    // Each column shows the fullest of the levels it covers, scaled to the
    // fullest level of all.
    const uint32_t top = *std::max_element(counts, counts + 256);
    for (int x = 0; x < bw; ++x) {
        const int v0 = x * 256 / bw, v1 = std::max((x + 1) * 256 / bw, v0 + 1);
        const uint32_t c = *std::max_element(counts + v0, counts + std::min(v1, 256));
        const int bar = top ? static_cast<int>(static_cast<uint64_t>(c) * static_cast<uint64_t>(bh - 2) / top) : 0;
        o.fill(x, bh - 1 - bar, x + 1, bh - 1, {200, 128, 128});
    }
    // Black and white of the studio range.
    for (int v : {16, 235})
        o.fill(v * bw / 256, 0, v * bw / 256 + 1, bh, kGraticule);
}

void meters(const fpga_scopes &s, int w, int h, fpga_overlay &o)
{
    // Two columns of eight segments at the right edge, below the
    // vectorscope and above a tall waveform or parade.
    o.reset(std::max(w - 44, 0), h / 3 + 8, 36, 104, kBlack, 192);
    // Entry i of the meter data is lit when any of its first three bytes is
    // set: entries 0-7 are the first channel's segments from the quietest
    // up, 8-15 the second's.
    for (int ch = 0; ch < 2; ++ch)
        for (int seg = 0; seg < 8; ++seg) {
            const int entry = ch * 8 + seg;
            const bool lit = s.meter_bytes[static_cast<size_t>(4 * entry)] ||
                             s.meter_bytes[static_cast<size_t>(4 * entry + 1)] ||
                             s.meter_bytes[static_cast<size_t>(4 * entry + 2)];
            const uint32_t rgb = !lit ? 0x303030 : seg < 5 ? 0x00c000 : seg < 7 ? 0xffff00 : 0xff0000;
            const int x0 = 4 + ch * 16, y0 = 4 + (7 - seg) * 12;
            o.fill(x0, y0, x0 + 12, y0 + 10, fpga_ycc_of_rgb(rgb));
        }
}

} // namespace

fpga_scopes fpga_scopes::decode(const sim_fpga_video_regs &r)
{
    using namespace fpga_reg;
    fpga_scopes s;
    // The scope family bit switches all of them.
    const bool family = fpga_bits(r, kScopes, 7, 1) != 0;
    s.vectorscope = family && fpga_bits(r, kScopes, 3, 1);
    s.parade = family && fpga_bits(r, kScopes, 4, 1);
    s.waveform = family && fpga_bits(r, kScopes, 5, 1);
    s.histogram = family && fpga_bits(r, kScopes, 6, 1);
    s.meters = fpga_bits(r, kAudio, 2, 1) != 0;
    s.waveform_mode = std::min(fpga_bits(r, kScopeLook, 0, 2), 2);
    s.waveform_alpha = fpga_opacity(fpga_bits(r, kScopeLook, 2, 2));
    s.parade_alpha = fpga_opacity(fpga_bits(r, kScopeLook, 4, 2));
    s.vectorscope_alpha = fpga_opacity(fpga_bits(r, kScopeLook, 6, 2));
    s.waveform_size = fpga_bits(r, kScopePlace, 0, 2);
    if (s.waveform_size == 3)
        s.waveform_size = 0;
    s.waveform_corner = fpga_bits(r, kScopePlace, 2, 2);
    s.parade_size = fpga_bits(r, kScopePlace, 4, 2) == 1 ? 1 : 0;
    s.parade_gbr = fpga_bits(r, kMisc, 2, 1) != 0;
    s.meter_bytes = r.meters;
    return s;
}

int fpga_scopes::measure(const fpga_measured &m, std::vector<fpga_overlay> &pool) const
{
    // The pool's pictures keep their memory from frame to frame.
    size_t used = 0;
    auto next = [&]() -> fpga_overlay & {
        if (pool.size() <= used)
            pool.resize(used + 1);
        return pool[used++];
    };
    if (histogram)
        ::histogram(m, next());
    if (vectorscope)
        ::vectorscope(*this, m, next());
    if (parade)
        ::parade(*this, m, next());
    if (waveform)
        ::waveform(*this, m, next());
    if (meters)
        ::meters(*this, m.w, m.h, next());
    return static_cast<int>(used);
}
