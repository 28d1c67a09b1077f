#include "app/scopes/overlays_ycbcrvectorscope.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/scopes/overlays_bg.h"
#include "brenmar/base/log.h"
#include "brenmar/display/memset32.h"

namespace
{

constexpr int kSides[3] = {256, 512, 768};
constexpr size_t kBufferBytes = 768u * 768u * 2u;
constexpr int kWhite = 235;
// The zoomed view shows Cb and Cr from 64 to 191.
constexpr int kZoomFirst = 64, kZoomEnd = 192;

struct vectorscope_state {
    std::unique_ptr<uint8_t[]> bg;
    bool bg_ok = false;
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
    int col_at[256] = {};       // byte offset in a row of the cell of each Cb coordinate
    int row_at[256] = {};       // byte offset of the first row of the cell of each Cr coordinate

    // Hits of each cell, by (Cr coordinate, Cb coordinate), counted from the
    // frame before any cell is drawn: the plane (up to 1.2 MB) is then
    // written in row order, each cell once, where plotting every sample
    // straight into it missed the unit's 16 KiB cache on almost every one.
    // 255 stands for 255 or more, which lifts any cell with a step of 1 or
    // more to white. All zero between frames.
    std::unique_ptr<uint8_t[]> hits;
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
        vs.col_at[at] = col * 2;
        vs.row_at[at] = row * s * 2;
    }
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

// Counts the hits of every second word of every second row, the first
// word alternating between 0 and 1 row by row.
template <bool Zoom> void count(const uint8_t *frame, uint8_t *hits)
{
    const int w = vs.video.w, h = vs.video.h, words = w / 2;
    const size_t frame_row = static_cast<size_t>(w) * 2;
    int phase = 0;
    for (int r = 0; r < h; r += 2, phase ^= 1) {
        const uint8_t *word = frame + static_cast<size_t>(r) * frame_row + 4 * phase;
        const uint8_t *const end = frame + static_cast<size_t>(r) * frame_row + 4 * static_cast<size_t>(words);
        for (; word < end; word += 8) {
            unsigned cb = word[0], cr = word[2];
            if (Zoom) {
                cb -= kZoomFirst;
                cr -= kZoomFirst;
                if ((cb | cr) >= static_cast<unsigned>(kZoomEnd - kZoomFirst))
                    continue;
            }
            uint8_t &n = hits[cr << 8 | cb];
            n = static_cast<uint8_t>(n + (n != 255));
        }
    }
}

// Brightens each cell hit n times as n plots one after another would: a
// cell whose first pixel is white stays as it is; any other takes that
// pixel's luma plus n steps, at most white, in all its pixels. Clears the
// counts on the way.
void draw(uint8_t *out, uint8_t *hits)
{
    const int cell = vs.cell, step = vs.step, coords = vs.coords;
    const size_t plane_row = static_cast<size_t>(vs.side) * 2;
    const bool neutral = vs.neutral_cells;
    for (int y = 0; y < coords; ++y) {
        uint8_t *const row = hits + (y << 8);
        uint8_t *const cells = out + vs.row_at[y];
        for (int x = 0; x < coords; x += 4) {
            uint32_t four;
            std::memcpy(&four, row + x, 4);
            if (four == 0)
                continue;
            for (int i = x; i < x + 4; ++i) {
                const unsigned n = row[i];
                if (n == 0)
                    continue;
                row[i] = 0;
                uint8_t *px = cells + vs.col_at[i];
                if (px[1] == kWhite)
                    continue;
                const auto y_new = static_cast<uint8_t>(std::min(px[1] + n * static_cast<unsigned>(step), 235u));
                for (int r = 0; r < cell; ++r, px += plane_row)
                    for (int j = 0; j < cell; ++j) {
                        px[2 * j + 1] = y_new;
                        if (neutral)
                            px[2 * j] = 128;
                    }
            }
        }
    }
}

void compute(const void *frame, void *plane)
{
    if (!frame || !plane || !vs.hits)
        return;
    const int s = vs.side;
    if (vs.markings && vs.bg_ok) {
        const overlays_bg_span all{0, 0, s / 2};
        overlays_bg_copy(plane, s / 2, vs.bg.get(), s / 2, s, vs.hflip, vs.vflip, &all, 1);
    } else {
        memset32(plane, OVERLAYS_BLACK, static_cast<size_t>(s) * s / 2);
    }
    const auto *f = static_cast<const uint8_t *>(frame);
    if (vs.zoom)
        count<true>(f, vs.hits.get());
    else
        count<false>(f, vs.hits.get());
    draw(static_cast<uint8_t *>(plane), vs.hits.get());
}

} // namespace

const overlay_scope_t overlays_ycbcrvectorscope = {
    OVERLAY_VECTORSCOPE, ycbcrvectorscope_init, configure, dimensions, nullptr, compute};

int ycbcrvectorscope_init(void)
{
    if (!vs.bg) {
        vs.bg = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
        vs.hits = std::make_unique<uint8_t[]>(256 * 256);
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
