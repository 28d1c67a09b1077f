#include "app/scopes/overlays_ycbcrparade.h"

#include <algorithm>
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
    uint8_t add_clamped[kLevels + 16] = {};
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
    for (int i = 0; i < kLevels + 16; ++i)
        parade.add_clamped[i] = static_cast<uint8_t>(std::min(i, kWhite));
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

    const int w = parade.video.w, h = parade.video.h;
    const size_t row_bytes = static_cast<size_t>(w) * 2;
    const auto *f = static_cast<const uint8_t *>(frame);
    const ptrdiff_t down = static_cast<ptrdiff_t>(plane_words) * parade.direction;
    uint32_t *base[3];
    for (int p = PANEL_Y; p <= PANEL_CR; ++p)
        base[p] = words + static_cast<ptrdiff_t>(parade.origin) * plane_words + parade.at[p];
    const int step = parade.step;
    auto plot = [&](int p, int k, unsigned value) {
        uint32_t &word = base[p][static_cast<ptrdiff_t>(value) * down + k];
        const unsigned y = parade.add_clamped[((word >> 8) & 0xff) + step];
        word = overlays_uyvy(kPanelU[p], y, kPanelV[p], y);
    };
    int phase = 0;
    for (int r = 0; r < h; r += 3) {
        const uint8_t *word = f + static_cast<size_t>(r) * row_bytes + static_cast<size_t>(phase) * 4;
        for (int k = 0; k < t; ++k, word += 12) {
            plot(PANEL_CB, k, word[0]);
            plot(PANEL_CR, k, word[2]);
            plot(PANEL_Y, k, (static_cast<unsigned>(word[1]) + word[3]) >> 1);
        }
        phase = phase == 2 ? 0 : phase + 1;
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
