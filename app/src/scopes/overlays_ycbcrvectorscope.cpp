#include "app/scopes/overlays_ycbcrvectorscope.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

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
constexpr int kNone = -1;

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
    bool neutral_cells = false; // every plotted pixel loses its colour
    int col_at[256] = {};       // byte offset in a row of the cell of each Cb, or kNone
    int row_at[256] = {};       // byte offset of the first row of the cell of each Cr, or kNone
    uint8_t add_clamped[256 + 16] = {};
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
    vs.neutral_cells = vs.size == 2 && !vs.zoom;
    const int cell = vs.cell;
    for (int v = 0; v < 256; ++v) {
        int at = v;
        if (vs.zoom)
            at = v >= kZoomFirst && v < kZoomEnd ? v - kZoomFirst : kNone;
        if (at == kNone) {
            vs.col_at[v] = vs.row_at[v] = kNone;
            continue;
        }
        const int col = vs.hflip ? s - cell * (at + 1) : cell * at;
        const int row = vs.vflip ? cell * at : s - cell * (at + 1);
        vs.col_at[v] = col * 2;
        vs.row_at[v] = row * s * 2;
    }
    for (int i = 0; i < 256 + 16; ++i)
        vs.add_clamped[i] = static_cast<uint8_t>(std::min(i, kWhite));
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

void compute(const void *frame, void *plane)
{
    if (!frame || !plane)
        return;
    const int s = vs.side;
    if (vs.markings && vs.bg_ok) {
        const overlays_bg_span all{0, 0, s / 2};
        overlays_bg_copy(plane, s / 2, vs.bg.get(), s / 2, s, vs.hflip, vs.vflip, &all, 1);
    } else {
        memset32(plane, OVERLAYS_BLACK, static_cast<size_t>(s) * s / 2);
    }
    auto *out = static_cast<uint8_t *>(plane);
    const int w = vs.video.w, h = vs.video.h, words = w / 2, cell = vs.cell, step = vs.step;
    const size_t frame_row = static_cast<size_t>(w) * 2, plane_row = static_cast<size_t>(s) * 2;
    const auto *f = static_cast<const uint8_t *>(frame);
    int phase = 0;
    for (int r = 0; r < h; r += 2, phase ^= 1) {
        const uint8_t *row = f + static_cast<size_t>(r) * frame_row;
        for (int k = phase; k < words; k += 2) {
            const int col = vs.col_at[row[4 * k]], first = vs.row_at[row[4 * k + 2]];
            if (col == kNone || first == kNone)
                continue;
            uint8_t *px = out + first + col;
            if (px[1] == kWhite)
                continue;
            const uint8_t y = vs.add_clamped[px[1] + step];
            for (int i = 0; i < cell; ++i, px += plane_row)
                for (int j = 0; j < cell; ++j) {
                    px[2 * j + 1] = y;
                    if (vs.neutral_cells)
                        px[2 * j] = 128;
                }
        }
    }
}

} // namespace

const overlay_scope_t overlays_ycbcrvectorscope = {
    OVERLAY_VECTORSCOPE, ycbcrvectorscope_init, configure, dimensions, nullptr, compute};

int ycbcrvectorscope_init(void)
{
    if (!vs.bg) {
        vs.bg.reset(new (std::nothrow) uint8_t[kBufferBytes]);
        if (!vs.bg) {
            LOGMSG(LOG_err, "ycbcrvectorscope: no memory for the background\n");
            return -1;
        }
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
