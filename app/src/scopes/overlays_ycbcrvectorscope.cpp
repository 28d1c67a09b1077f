#include "app/scopes/overlays_ycbcrvectorscope.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/scopes/overlays_bg.h"
#include "brenmar/base/log.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/memset32.h"

namespace
{

constexpr int kSides[3] = {256, 512, 768};
constexpr size_t kBufferBytes = 768u * 768u * 2u;
constexpr int kWhite = 235;
constexpr int kBlackLuma = 16;
// The zoomed view shows Cb and Cr from 64 to 191.
constexpr int kZoomFirst = 64, kZoomEnd = 192;
// Samples wait in queues by band of Cr coordinates before they are
// counted, a band's queue at a time: a band's hits (8 KiB) stay in the
// unit's 16 KiB data cache while its queue is counted, where counting each
// sample as it is read missed the cache on most samples of a picture
// whose chroma spreads over the whole table (64 KiB). The queues are
// written in order, which costs the cache nothing: it allocates lines on
// reads only.
constexpr int kBandShift = 5;
constexpr int kBands = 256 >> kBandShift;
// Samples a band's queue holds: it is counted before a stretch of a row
// could overflow it.
constexpr int kQueueSamples = 8192;
// The longest stretch of a row queued between two such checks.
constexpr int kStretchSamples = 512;

struct vectorscope_state {
    // The background as it lies in the plane: mirrored as the flips ask
    // when they change, not for every frame.
    std::unique_ptr<uint8_t[]> bg;
    bool bg_ok = false;
    bool bg_placed = false;                  // and its rows' extents found
    bool bg_hflip = false, bg_vflip = false; // how `bg` lies against its file
    // Of each row of `bg`, the words [bg_from, bg_end) hold all that is not
    // black in it (most of a graticule is): only they are read for a frame.
    uint16_t bg_from[768] = {}, bg_end[768] = {};
    rect_size_t video{0, 0};
    int size = 0;
    int zoom = 0;
    int markings = 0;
    int hflip = 0, vflip = 0;
    int step = 0;

    // Derived from the values above.
    int side = 256;
    int cell = 1;
    int coords = 256;           // cells along each axis
    bool neutral_cells = false; // every plotted pixel loses its colour
    int col_at[256] = {};       // pixel offset in a row of the cell of each Cb coordinate
    int row_at[256] = {};       // pixel offset of the first row of the cell of each Cr coordinate
    // The cells, by (Cr coordinate, Cb coordinate), whose first pixel is not
    // black in the placed background, one bit each: the draw reads the
    // background only under them.
    uint32_t marked[256][8] = {};
    // A black cell hit n times: its neutral pixel (and so its luma).
    uint16_t lifted_black[256] = {};

    // Hits of each cell, by (Cr coordinate, Cb coordinate), counted from the
    // frame before any cell is drawn: the plane (up to 1.2 MB) is then
    // written in row order, each cell once, where plotting every sample
    // straight into it missed the unit's 16 KiB cache on almost every one.
    // 255 stands for 255 or more, which lifts any cell with a step of 1 or
    // more to white. All zero between frames. Words, so that the cells are
    // looked at four at a time.
    std::unique_ptr<uint32_t[]> hit_words;
    // The queues of the bands, kQueueSamples each: a sample is its hits'
    // index, Cr coordinate << 8 | Cb coordinate.
    std::unique_ptr<uint16_t[]> queues;
};

vectorscope_state vs;

void load_bg()
{
    vs.bg_ok = false;
    if (!vs.bg)
        return;
    char path[64];
    snprintf(path, sizeof(path), "../graphics/vectorscope-bg%s-%d.uyvy", vs.zoom ? "-x2" : "", kSides[vs.size]);
    const size_t bytes = static_cast<size_t>(kSides[vs.size]) * kSides[vs.size] * 2;
    vs.bg_ok = overlays_bg_load("ycbcrvectorscope: ", path, vs.bg.get(), bytes, 1) == 0;
    vs.bg_placed = vs.bg_hflip = vs.bg_vflip = false;
}

// Mirrors the background as the flips ask, and finds what is not black in
// each of its rows.
void place_bg()
{
    const bool hflip = vs.hflip != 0, vflip = vs.vflip != 0;
    if (!vs.bg_ok || (vs.bg_placed && hflip == vs.bg_hflip && vflip == vs.bg_vflip))
        return;
    const int s = kSides[vs.size], words = s / 2;
    auto *bg = static_cast<uint32_t *>(static_cast<void *>(vs.bg.get()));
    imgconv_uyvy_flip(bg, bg, words, s, hflip != vs.bg_hflip, vflip != vs.bg_vflip);
    vs.bg_hflip = hflip;
    vs.bg_vflip = vflip;
    vs.bg_placed = true;
    for (int r = 0; r < s; ++r) {
        const overlays_bg_extent marked = overlays_bg_marked(bg + static_cast<size_t>(r) * words, words);
        vs.bg_from[r] = static_cast<uint16_t>(marked.from);
        vs.bg_end[r] = static_cast<uint16_t>(marked.end);
    }
}

void layout()
{
    const int s = kSides[vs.size];
    const int c = s / 256;
    vs.side = s;
    vs.cell = vs.zoom ? 2 * c : c;
    vs.coords = vs.zoom ? kZoomEnd - kZoomFirst : 256;
    vs.neutral_cells = vs.size == 2 && !vs.zoom;
    const int cell = vs.cell;
    for (int at = 0; at < vs.coords; ++at) {
        const int col = vs.hflip ? s - cell * (at + 1) : cell * at;
        const int row = vs.vflip ? cell * at : s - cell * (at + 1);
        vs.col_at[at] = col;
        vs.row_at[at] = row * s;
    }
    for (unsigned n = 0; n < 256; ++n) {
        const unsigned y = std::min(kBlackLuma + n * static_cast<unsigned>(vs.step), 235u);
        vs.lifted_black[n] = static_cast<uint16_t>(128 | y << 8);
    }
    place_bg();
    std::memset(vs.marked, 0, sizeof vs.marked);
    if (!vs.bg_ok)
        return;
    const auto *bg = static_cast<const uint16_t *>(static_cast<const void *>(vs.bg.get()));
    for (int y = 0; y < vs.coords; ++y)
        for (int x = 0; x < vs.coords; ++x)
            if (bg[vs.row_at[y] + vs.col_at[x]] >> 8 != kBlackLuma)
                vs.marked[y][x >> 5] |= 1u << (x & 31);
}

int configure(int size, rect_size_t video, int markings, int, int hflip, int vflip, int intensity)
{
    if (size < 0 || size > 2) {
        LOGMSG(LOG_err, "ycbcrvectorscope: unsupported size\n");
        return -1;
    }
    const bool resized = size != vs.size;
    vs.size = size;
    if (resized)
        load_bg();
    vs.video = video;
    vs.markings = markings;
    vs.hflip = hflip;
    vs.vflip = vflip;
    vs.step = std::clamp(intensity, 0, 100) / 10;
    layout();
    return 0;
}

void dimensions(rect_size_t *size, int *, int *) { *size = {vs.side, vs.side}; }

uint8_t *hits() { return static_cast<uint8_t *>(static_cast<void *>(vs.hit_words.get())); }

inline void hit(uint8_t *n, unsigned at) { n[at] = static_cast<uint8_t>(n[at] + (n[at] != 255)); }

// Counts the samples of a queue, two at a time.
[[gnu::noinline]] void tally(const uint16_t *from, const uint16_t *end)
{
    uint8_t *const n = hits();
    if ((end - from) & 1)
        hit(n, *from++);
    for (; from < end; from += 2) {
        hit(n, from[0]);
        hit(n, from[1]);
    }
}

// Queues the samples of every second word from `word` up to `end`.
template <bool Zoom> [[gnu::noinline]] void queue_stretch(const uint8_t *word, const uint8_t *end, uint16_t **tail)
{
    for (; word < end; word += 8) {
        unsigned cb = word[0], cr = word[2];
        if (Zoom) {
            cb -= kZoomFirst;
            cr -= kZoomFirst;
            if ((cb | cr) >= static_cast<unsigned>(kZoomEnd - kZoomFirst))
                continue;
        }
        uint16_t *&t = tail[cr >> kBandShift];
        *t++ = static_cast<uint16_t>(cr << 8 | cb);
    }
}

// Counts the hits of every second word of every second row, the first
// word alternating between 0 and 1 row by row.
template <bool Zoom> void count(const uint8_t *frame)
{
    const int w = vs.video.w, h = vs.video.h, words = w / 2;
    const size_t frame_row = static_cast<size_t>(w) * 2;
    uint16_t *const queues = vs.queues.get();
    uint16_t *tail[kBands];
    for (int b = 0; b < kBands; ++b)
        tail[b] = queues + static_cast<size_t>(b) * kQueueSamples;
    int phase = 0;
    for (int r = 0; r < h; r += 2, phase ^= 1) {
        const uint8_t *word = frame + static_cast<size_t>(r) * frame_row + 4 * phase;
        const uint8_t *const end = frame + static_cast<size_t>(r) * frame_row + 4 * static_cast<size_t>(words);
        while (word < end) {
            const uint8_t *const stretch_end = end - word > 8 * kStretchSamples ? word + 8 * kStretchSamples : end;
            queue_stretch<Zoom>(word, stretch_end, tail);
            word = stretch_end;
            for (int b = 0; b < kBands; ++b) {
                uint16_t *const first = queues + static_cast<size_t>(b) * kQueueSamples;
                if (tail[b] - first > kQueueSamples - kStretchSamples) {
                    tally(first, tail[b]);
                    tail[b] = first;
                }
            }
        }
    }
    for (int b = 0; b < kBands; ++b)
        tally(queues + static_cast<size_t>(b) * kQueueSamples, tail[b]);
}

// Sets the `Cell` x `Cell` pixels from `px` on, rows `plane_row` pixels
// apart: a pixel is a 16-bit unit of the plane, chroma then luma. Neutral
// cells take `unit` whole, others only its luma.
template <int Cell, bool Neutral>
[[gnu::always_inline]] inline void fill_cell(uint16_t *px, size_t plane_row, uint16_t unit)
{
#pragma GCC unroll 8
    for (int r = 0; r < Cell; ++r, px += plane_row)
#pragma GCC unroll 8
        for (int j = 0; j < Cell; ++j) {
            if (Neutral)
                px[j] = unit;
            else
                static_cast<uint8_t *>(static_cast<void *>(px + j))[1] = static_cast<uint8_t>(unit >> 8);
        }
}

// Brightens each cell hit n times as n plots one after another would: a
// cell whose first pixel is white stays as it is; any other takes that
// pixel's luma plus n steps, at most white, in all its pixels. The luma
// under a cell is the placed background's, or black's without one: the
// plane itself is only written. Clears the counts on the way.
template <int Cell, bool Neutral> void draw(uint16_t *out, const uint16_t *bg)
{
    const unsigned step = static_cast<unsigned>(vs.step);
    const int coords = vs.coords;
    const size_t plane_row = static_cast<size_t>(vs.side);
    const int *const col_at = vs.col_at;
    const uint16_t *const lifted = vs.lifted_black;
    static constexpr uint32_t kUnmarked[8] = {};
    for (int y = 0; y < coords; ++y) {
        uint32_t *const words = vs.hit_words.get() + (y << 6);
        uint16_t *const cells = out + vs.row_at[y];
        const uint16_t *const under = bg ? bg + vs.row_at[y] : nullptr;
        const uint32_t *const marked = bg ? vs.marked[y] : kUnmarked;
        for (int x = 0; x < coords; x += 4) {
            uint32_t four = words[x >> 2];
            if (four == 0)
                continue;
            words[x >> 2] = 0;
            // The four cells' counts, the first in the low byte, and whether
            // each lies on the background's marks.
            uint32_t marks = marked[x >> 5] >> (x & 31);
            for (int i = x; four != 0; ++i, four >>= 8, marks >>= 1) {
                const unsigned c = four & 0xff;
                if (c == 0)
                    continue;
                uint16_t *const px = cells + col_at[i];
                if (!(marks & 1)) {
                    fill_cell<Cell, Neutral>(px, plane_row, lifted[c]);
                    continue;
                }
                const unsigned luma = under[col_at[i]] >> 8;
                if (luma == kWhite)
                    continue;
                fill_cell<Cell, Neutral>(px, plane_row,
                                         static_cast<uint16_t>(128 | std::min(luma + c * step, 235u) << 8));
            }
        }
    }
}

void compute(const void *frame, void *plane)
{
    if (!frame || !plane || !vs.hit_words)
        return;
    const int s = vs.side, words = s / 2;
    const bool over = vs.markings && vs.bg_ok;
    auto *const bg = static_cast<const uint32_t *>(static_cast<const void *>(vs.bg.get()));
    if (over) {
        // Black where the background is, without reading it.
        auto *out = static_cast<uint32_t *>(plane);
        for (int r = 0; r < s; ++r, out += words) {
            const int from = vs.bg_from[r], end = vs.bg_end[r];
            memset32(out, OVERLAYS_BLACK, static_cast<size_t>(from));
            std::memcpy(out + from, bg + static_cast<size_t>(r) * words + from, static_cast<size_t>(end - from) * 4);
            memset32(out + end, OVERLAYS_BLACK, static_cast<size_t>(words - end));
        }
    } else {
        memset32(plane, OVERLAYS_BLACK, static_cast<size_t>(s) * words);
    }
    const auto *f = static_cast<const uint8_t *>(frame);
    if (vs.zoom)
        count<true>(f);
    else
        count<false>(f);
    auto *out = static_cast<uint16_t *>(plane);
    const uint16_t *under = over ? static_cast<const uint16_t *>(static_cast<const void *>(bg)) : nullptr;
    // The cell sizes of the three sizes, unzoomed and zoomed.
    switch (vs.cell) {
    case 1: draw<1, false>(out, under); break;
    case 2: draw<2, false>(out, under); break;
    case 3:
        if (vs.neutral_cells)
            draw<3, true>(out, under);
        else
            draw<3, false>(out, under);
        break;
    case 4: draw<4, false>(out, under); break;
    default: draw<6, false>(out, under); break;
    }
}

} // namespace

const overlay_scope_t overlays_ycbcrvectorscope = {
    OVERLAY_VECTORSCOPE, ycbcrvectorscope_init, configure, dimensions, nullptr, compute};

int ycbcrvectorscope_init(void)
{
    if (!vs.bg) {
        vs.bg = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
        vs.hit_words = std::make_unique<uint32_t[]>(256 * 256 / 4);
        vs.queues = std::make_unique_for_overwrite<uint16_t[]>(static_cast<size_t>(kBands) * kQueueSamples);
    }
    vs.size = 0;
    vs.zoom = 0;
    load_bg();
    layout();
    return 0;
}

void ycbcrvectorscope_uninit(void) { vs = vectorscope_state{}; }

void ycbcrvectorscope_set_zoom(int on)
{
    const int zoom = on ? 1 : 0;
    if (zoom == vs.zoom)
        return;
    vs.zoom = zoom;
    load_bg();
    layout();
}
