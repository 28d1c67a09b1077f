#include "app/scopes/overlays_ycbcrparade.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/scopes/overlays_bg.h"
#include "brenmar/base/log.h"
#include "brenmar/display/memset32.h"

namespace
{

constexpr int kLevels = 256;
constexpr int kRows = 288;
constexpr int kLabelRows = 32;
constexpr int kWhite = 235;
constexpr char kBackground[] = "../graphics/ycbcrparade-bg.uyvy";
constexpr int kBackgroundW = 1280;
// Panel columns counted and drawn together: their counts (12 KiB) stay in
// the unit's data cache.
constexpr int kStripWords = 16;

enum panel { PANEL_Y = 0, PANEL_CB = 1, PANEL_CR = 2 };
// The chroma of each panel's trace and of its empty cells.
constexpr uint8_t kPanelU[3] = {128, 150, 128};
constexpr uint8_t kPanelV[3] = {128, 128, 150};

struct parade_state {
    rect_size_t video{0, 0};
    int size = 1;
    int markings = 0;
    int hflip = 0, vflip = 0;
    int step = 0;
    std::vector<uint8_t> bg;
    bool bg_ok = false;

    // Derived from the values above.
    int plane_w = 0;
    int panel_words = 0; // t
    int at[3] = {};      // first word of each panel
    int origin = 0;      // plane row of value 0 ...
    int direction = -1;  // ... and the way values go

    // Hits of a strip of kStripWords panel columns by value and panel,
    // counted from the frame before the strip is drawn: a strip's plane
    // words are then written once, in row order, where plotting every
    // sample straight into the plane (0.7 MB) missed the unit's 16 KiB
    // cache on almost every one. 255 stands for 255 or more, which lifts
    // any word with a step of 1 or more to white. All zero between strips.
    uint8_t hits[kLevels][3][kStripWords] = {};
};

parade_state parade;

void layout()
{
    const int w = std::max(parade.video.w, 0) & ~1;
    const int words = w / 2;
    parade.plane_w = w;
    parade.panel_words = words / 3;
    const int t = parade.panel_words;
    if (parade.hflip) {
        parade.at[PANEL_CR] = 0;
        parade.at[PANEL_CB] = t;
        parade.at[PANEL_Y] = 2 * t;
    } else {
        parade.at[PANEL_Y] = 0;
        parade.at[PANEL_CB] = t;
        parade.at[PANEL_CR] = 2 * t;
    }
    parade.origin = parade.vflip ? kLabelRows : kLevels - 1;
    parade.direction = parade.vflip ? 1 : -1;
}

int configure(int size, rect_size_t video, int markings, int, int hflip, int vflip, int intensity)
{
    if (size != 1 && size != 2) {
        LOGMSG(LOG_err, "ycbcrparade: unsupported size\n");
        return -1;
    }
    parade.size = size;
    parade.video = video;
    parade.markings = markings;
    parade.hflip = hflip;
    parade.vflip = vflip;
    parade.step = std::clamp(intensity, 0, 100) / 10;
    layout();
    return 0;
}

void dimensions(rect_size_t *size, int *vzoom, int *)
{
    *size = {parade.plane_w, parade.size == 2 ? 2 * kRows : kRows};
    *vzoom = parade.size == 2 ? 1 : 0;
}

// The empty trace: each panel's black in its colour over exactly its own
// words, and black over the words after the last panel, so that every word
// of the trace rows is written once and none keeps an earlier picture.
void clear_traces(uint32_t *plane, int plane_words)
{
    const int t = parade.panel_words;
    const int first = parade.vflip ? kLabelRows : 0;
    for (int r = first; r < first + kLevels; ++r) {
        uint32_t *row = plane + static_cast<size_t>(r) * plane_words;
        for (int p = PANEL_Y; p <= PANEL_CR; ++p)
            memset32(row + parade.at[p], overlays_uyvy(kPanelU[p], 16, kPanelV[p], 16), static_cast<size_t>(t));
        memset32(row + 3 * t, OVERLAYS_BLACK, static_cast<size_t>(plane_words - 3 * t));
    }
}

// Counts the samples of panel columns [first, first + n): frame rows 0,
// 3, 6 ..., the phase p going 0, 1, 2, 0 ... with each, word p + 3k for
// column k.
void count_strip(const uint8_t *frame, int first, int n)
{
    const int w = parade.video.w, h = parade.video.h;
    const size_t row_bytes = static_cast<size_t>(w) * 2;
    uint8_t(*hits)[3][kStripWords] = parade.hits;
    auto hit = [](uint8_t &c) { c = static_cast<uint8_t>(c + (c != 255)); };
    int phase = 0;
    for (int r = 0; r < h; r += 3) {
        const uint8_t *word = frame + static_cast<size_t>(r) * row_bytes + static_cast<size_t>(phase + 3 * first) * 4;
        for (int k = 0; k < n; ++k, word += 12) {
            hit(hits[word[0]][PANEL_CB][k]);
            hit(hits[word[2]][PANEL_CR][k]);
            hit(hits[(static_cast<unsigned>(word[1]) + word[3]) >> 1][PANEL_Y][k]);
        }
        phase = phase == 2 ? 0 : phase + 1;
    }
}

// Plots the strip's columns as their hits one after another would: a word
// hit c times takes its first luma plus c steps, at most white, in both
// lumas, and the panel's colour. Clears the counts on the way.
void draw_strip(uint32_t *plane, int plane_words, int first, int n)
{
    const unsigned step = static_cast<unsigned>(parade.step);
    const ptrdiff_t down = static_cast<ptrdiff_t>(plane_words) * parade.direction;
    uint32_t *row = plane + static_cast<ptrdiff_t>(parade.origin) * plane_words + first;
    for (int v = 0; v < kLevels; ++v, row += down)
        for (int p = PANEL_Y; p <= PANEL_CR; ++p) {
            uint8_t *const hits = parade.hits[v][p];
            uint32_t *const out = row + parade.at[p];
            for (int k = 0; k < n; k += 4) {
                uint32_t four;
                std::memcpy(&four, hits + k, 4);
                if (four == 0)
                    continue;
                for (int j = k; j < std::min(k + 4, n); ++j) {
                    const unsigned c = hits[j];
                    if (c == 0)
                        continue;
                    hits[j] = 0;
                    const unsigned y = std::min(((out[j] >> 8) & 0xff) + c * step, static_cast<unsigned>(kWhite));
                    out[j] = overlays_uyvy(kPanelU[p], y, kPanelV[p], y);
                }
            }
        }
}

void compute(const void *frame, void *plane)
{
    const int t = parade.panel_words;
    if (!frame || !plane || t <= 0)
        return;
    const int plane_words = parade.plane_w / 2;
    auto *words = static_cast<uint32_t *>(plane);
    if (parade.markings && parade.bg_ok) {
        // Each panel of the background keeps its left part when the
        // panels are narrower than the background's.
        const int bt = kBackgroundW / 2 / 3;
        const overlays_bg_span spans[3] = {{0, 0, t}, {bt, t, t}, {2 * bt, 2 * t, kBackgroundW / 2 - 2 * bt}};
        overlays_bg_copy(plane, plane_words, parade.bg.data(), kBackgroundW / 2, kRows, parade.hflip, parade.vflip,
                         spans, 3);
    } else {
        clear_traces(words, plane_words);
    }

    const auto *f = static_cast<const uint8_t *>(frame);
    for (int first = 0; first < t; first += kStripWords) {
        const int n = std::min(kStripWords, t - first);
        count_strip(f, first, n);
        draw_strip(words, plane_words, first, n);
    }
}

} // namespace

const overlay_scope_t overlays_ycbcrparade = {OVERLAY_YCBCR_PARADE, ycbcrparade_init, configure,
                                              dimensions,           nullptr,          compute};

int ycbcrparade_init(void)
{
    parade.bg_ok = false;
    if (overlays_bg_read("ycbcrparade: ", kBackground, static_cast<size_t>(kBackgroundW) * kRows * 2, &parade.bg) !=
        0) {
        LOGMSG(LOG_err, "ycbcrparade: failed to load background image\n");
        return -1;
    }
    parade.bg_ok = true;
    return 0;
}

void ycbcrparade_uninit(void) { parade = parade_state{}; }
