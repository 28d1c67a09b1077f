#include "app/scopes/overlays_waveform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/scopes/overlays_bg.h"
#include "brenmar/base/log.h"
#include "brenmar/display/memset32.h"

namespace
{

constexpr int kLevels = 256;
constexpr int kRampLength = 800;
constexpr int kWhite = 235;
// A 288-row plane keeps 32 rows under the trace for the scale's labels.
constexpr int kLabelRows = 32;

enum resolution { RES_LOW = 0, RES_MEDIUM = 1, RES_HIGH = 2, RES_HIGHEST = 3 };
enum style { STYLE_LUMA = 0, STYLE_CB = 1, STYLE_CR = 2 };

// How the frame is sampled into columns and how a column is drawn.
enum class sampling {
    group_first_word, // size 0: the first word of each 4-word group
    group_average,    // size 0: the average of the group's 4 words
    pair_first_word,  // sizes 1, 2: the first word of each 2-word pair
    pair_alternate,   // sizes 1, 2 "low": first word on rows 0, 4, ..., second on 2, 6, ...
    each_word,        // sizes 1, 2: one column per word
    each_pixel,       // sizes 1, 2 "highest" luminance: one column per pixel
};

struct background {
    const char *path;
    int w, h;
};

// Small and full-width, by scale (0 the 0-255 one, 1 IRE).
constexpr background kBackgrounds[2][2] = {
    {{"../graphics/waveform-bg-small.uyvy", 320, 288}, {"../graphics/waveform-bg.uyvy", 1280, 288}},
    {{"../graphics/waveform-bg-ire-small.uyvy", 320, 256}, {"../graphics/waveform-bg-ire.uyvy", 1280, 256}},
};

struct waveform_state {
    // Counts: kLevels rows of `cols` counters, row 0 the top of the trace.
    std::vector<uint16_t> grid;
    rect_size_t video{0, 0};
    int size = 0;
    int style = STYLE_LUMA;
    int resolution = RES_LOW;
    int param = 0;
    int markings = 0;
    int hflip = 0, vflip = 0;
    int step = 0;
    std::vector<uint8_t> bg;
    const background *bg_loaded = nullptr;

    // Derived by `layout` from the values above.
    sampling mode = sampling::group_first_word;
    int every_second_row = 0;
    int cols = 0;
    int words_per_col = 1;
    int plane_w = 0, plane_h = 0, zoom = 0;
    int trace_rows = 0; // plane rows the background covers
    int origin = 0;     // plane row of level row 0
    uint8_t trace_u = 128, trace_v = 128;
    uint32_t level_row[kLevels] = {}; // counter offset of the row of each value
    uint8_t ramp[kRampLength] = {};
    uint8_t add_clamped[kLevels + kWhite + 1] = {};
    uint32_t plain[kRampLength] = {}; // the drawn word of each count, markings off
};

waveform_state wf;

const background &wanted_background() { return kBackgrounds[wf.param ? 1 : 0][wf.size == 0 ? 0 : 1]; }

int load_bg()
{
    const background &b = wanted_background();
    if (wf.bg_loaded == &b)
        return 0;
    wf.bg_loaded = nullptr;
    if (overlays_bg_read("waveform: ", b.path, static_cast<size_t>(b.w) * b.h * 2, &wf.bg) != 0)
        return -1;
    wf.bg_loaded = &b;
    return 0;
}

void build_ramp()
{
    wf.ramp[0] = 0;
    for (int k = 1; k < kRampLength; ++k)
        wf.ramp[k] = static_cast<uint8_t>(std::min(wf.ramp[k - 1] + wf.step, kWhite));
    for (int i = 0; i <= kLevels - 1 + kWhite; ++i)
        wf.add_clamped[i] = static_cast<uint8_t>(std::min(i, kWhite));
    wf.plain[0] = overlays_uyvy(wf.trace_u, 16, wf.trace_v, 16);
    for (int k = 1; k < kRampLength; ++k)
        wf.plain[k] = overlays_uyvy(wf.trace_u, wf.ramp[k], wf.trace_v, wf.ramp[k]);
}

// Everything compute needs, from the stored values.
void layout()
{
    const int w = std::max(wf.video.w, 0);
    const bool small = wf.size == 0;
    const int rows = wf.param ? 256 : 288;
    wf.plane_w = small ? 320 : w;
    wf.plane_h = wf.size == 2 ? 2 * rows : rows;
    wf.zoom = wf.size == 2 ? 1 : 0;
    wf.trace_rows = rows;
    wf.origin = wf.vflip && rows == 288 ? kLabelRows : 0;
    wf.every_second_row = wf.resolution == RES_LOW;
    if (small) {
        wf.mode = wf.resolution >= RES_HIGH ? sampling::group_average : sampling::group_first_word;
        wf.cols = w / 8;
        wf.words_per_col = 1;
    } else if (wf.resolution == RES_LOW || wf.resolution == RES_MEDIUM) {
        wf.mode = wf.resolution == RES_LOW ? sampling::pair_alternate : sampling::pair_first_word;
        wf.cols = w / 4;
        wf.words_per_col = 2;
    } else if (wf.resolution == RES_HIGHEST && wf.style == STYLE_LUMA) {
        wf.mode = sampling::each_pixel;
        wf.cols = w;
        wf.words_per_col = 1; // two columns per word
    } else {
        wf.mode = sampling::each_word;
        wf.cols = w / 2;
        wf.words_per_col = 1;
    }
    // Never more columns than the plane row holds.
    const int plane_words = wf.plane_w / 2;
    const int max_cols = wf.mode == sampling::each_pixel ? plane_words * 2 : plane_words / wf.words_per_col;
    wf.cols = std::min(wf.cols, max_cols);
    wf.trace_u = wf.style == STYLE_CB ? 150 : 128;
    wf.trace_v = wf.style == STYLE_CR ? 150 : 128;
    for (int v = 0; v < kLevels; ++v)
        wf.level_row[v] = static_cast<uint32_t>(wf.vflip ? v : kLevels - 1 - v) * static_cast<uint32_t>(wf.cols);
    build_ramp();
}

template <int Style> inline unsigned value_of(const uint8_t *word)
{
    if constexpr (Style == STYLE_LUMA)
        return (static_cast<unsigned>(word[1]) + word[3]) >> 1;
    else if constexpr (Style == STYLE_CB)
        return word[0];
    else
        return word[2];
}

template <int Style> void sample(const uint8_t *frame)
{
    const int w = wf.video.w, h = wf.video.h, cols = wf.cols;
    const size_t row_bytes = static_cast<size_t>(w) * 2;
    const uint32_t *level_row = wf.level_row;
    uint16_t *grid = wf.grid.data();
    const int row_step = wf.every_second_row ? 2 : 1;
    for (int r = 0; r < h; r += row_step) {
        const uint8_t *row = frame + static_cast<size_t>(r) * row_bytes;
        switch (wf.mode) {
        case sampling::group_first_word:
            for (int k = 0; k < cols; ++k)
                ++grid[level_row[value_of<Style>(row + 16 * k)] + k];
            break;
        case sampling::group_average:
            for (int k = 0; k < cols; ++k) {
                const uint8_t *g = row + 16 * k;
                unsigned sum =
                    value_of<Style>(g) + value_of<Style>(g + 4) + value_of<Style>(g + 8) + value_of<Style>(g + 12);
                ++grid[level_row[sum >> 2] + k];
            }
            break;
        case sampling::pair_alternate: {
            const uint8_t *first = row + ((r & 2) ? 4 : 0);
            for (int k = 0; k < cols; ++k)
                ++grid[level_row[value_of<Style>(first + 8 * k)] + k];
            break;
        }
        case sampling::pair_first_word:
            for (int k = 0; k < cols; ++k)
                ++grid[level_row[value_of<Style>(row + 8 * k)] + k];
            break;
        case sampling::each_word:
            for (int k = 0; k < cols; ++k)
                ++grid[level_row[value_of<Style>(row + 4 * k)] + k];
            break;
        case sampling::each_pixel:
            for (int k = 0; k + 1 < cols; k += 2) {
                const uint8_t *word = row + 2 * k;
                ++grid[level_row[word[1]] + k];
                ++grid[level_row[word[3]] + k + 1];
            }
            break;
        }
    }
}

void draw_plain(uint32_t *plane)
{
    const int plane_words = wf.plane_w / 2, cols = wf.cols;
    const uint16_t *grid = wf.grid.data();
    const uint32_t black = wf.plain[0];
    for (int r = 0; r < kLevels; ++r) {
        uint32_t *out = plane + static_cast<size_t>(wf.origin + r) * plane_words;
        const uint16_t *counts = grid + static_cast<size_t>(r) * cols;
        if (wf.mode == sampling::each_pixel) {
            for (int k = 0; k + 1 < cols; k += 2) {
                const unsigned c0 = std::min<unsigned>(counts[k], kRampLength - 1);
                const unsigned c1 = std::min<unsigned>(counts[k + 1], kRampLength - 1);
                out[k / 2] = (c0 | c1) == 0 ? black : overlays_uyvy(128, wf.ramp[c0], 128, wf.ramp[c1]);
            }
        } else if (wf.words_per_col == 2) {
            for (int k = 0; k < cols; ++k) {
                const uint32_t word = wf.plain[std::min<unsigned>(counts[k], kRampLength - 1)];
                out[2 * k] = word;
                out[2 * k + 1] = word;
            }
        } else {
            for (int k = 0; k < cols; ++k)
                out[k] = wf.plain[std::min<unsigned>(counts[k], kRampLength - 1)];
        }
    }
}

// Over the background, which the plane already holds: a hit brightens
// the background by the ramp and takes the trace colour.
void draw_over(uint32_t *plane)
{
    const int plane_words = wf.plane_w / 2, cols = wf.cols;
    const uint16_t *grid = wf.grid.data();
    const uint32_t chroma = overlays_uyvy(wf.trace_u, 0, wf.trace_v, 0);
    auto brighten = [&](uint32_t &word, unsigned add0, unsigned add1) {
        const unsigned y0 = wf.add_clamped[((word >> 8) & 0xff) + add0];
        const unsigned y1 = wf.add_clamped[(word >> 24) + add1];
        word = chroma | y0 << 8 | y1 << 24;
    };
    for (int r = 0; r < kLevels; ++r) {
        uint32_t *out = plane + static_cast<size_t>(wf.origin + r) * plane_words;
        const uint16_t *counts = grid + static_cast<size_t>(r) * cols;
        if (wf.mode == sampling::each_pixel) {
            for (int k = 0; k + 1 < cols; k += 2) {
                if ((counts[k] | counts[k + 1]) == 0)
                    continue;
                const unsigned a0 = wf.ramp[std::min<unsigned>(counts[k], kRampLength - 1)];
                const unsigned a1 = wf.ramp[std::min<unsigned>(counts[k + 1], kRampLength - 1)];
                brighten(out[k / 2], a0, a1);
            }
            continue;
        }
        for (int k = 0; k < cols; ++k) {
            if (counts[k] == 0)
                continue;
            const unsigned add = wf.ramp[std::min<unsigned>(counts[k], kRampLength - 1)];
            if (wf.words_per_col == 2) {
                brighten(out[2 * k], add, add);
                brighten(out[2 * k + 1], add, add);
            } else {
                brighten(out[k], add, add);
            }
        }
    }
}

int configure(int size, rect_size_t video, int markings, int param, int hflip, int vflip, int intensity)
{
    if (size < 0 || size > 2) {
        LOGMSG(LOG_err, "waveform: unsupported size\n");
        return -1;
    }
    // The grid holds the most columns any resolution takes: one per pixel.
    const size_t need = static_cast<size_t>(kLevels) * static_cast<size_t>(std::max(video.w, 0));
    if (need > wf.grid.size()) {
        try {
            std::vector<uint16_t> grid(need);
            wf.grid.swap(grid);
        } catch (const std::bad_alloc &) {
            LOGMSG(LOG_err, "waveform: no memory for %zu counters\n", need);
            return -1;
        }
    }
    wf.video = video;
    wf.markings = markings;
    wf.hflip = hflip;
    wf.vflip = vflip;
    wf.step = std::clamp(intensity, 0, 100) / 10;
    wf.size = size;
    wf.param = param ? 1 : 0;
    // Without its background the scope draws as with markings off.
    if (load_bg() != 0)
        LOGMSG(LOG_err, "waveform: failed to load background image\n");
    layout();
    return 0;
}

void dimensions(rect_size_t *size, int *vzoom, int *)
{
    *size = {wf.plane_w, wf.plane_h};
    *vzoom = wf.zoom;
}

void compute(const void *frame, void *plane)
{
    if (!frame || !plane || wf.cols <= 0 || wf.grid.size() < static_cast<size_t>(kLevels) * wf.cols)
        return;
    std::fill(wf.grid.begin(), wf.grid.begin() + static_cast<ptrdiff_t>(kLevels) * wf.cols, uint16_t{0});
    auto *words = static_cast<uint32_t *>(plane);
    const bool over = wf.markings && wf.bg_loaded;
    if (over) {
        const background &b = *wf.bg_loaded;
        const overlays_bg_span all{0, 0, wf.plane_w / 2};
        overlays_bg_copy(plane, wf.plane_w / 2, wf.bg.data(), b.w / 2, std::min(b.h, wf.trace_rows), wf.hflip, wf.vflip,
                         &all, 1);
    }
    const auto *f = static_cast<const uint8_t *>(frame);
    switch (wf.style) {
    case STYLE_CB: sample<STYLE_CB>(f); break;
    case STYLE_CR: sample<STYLE_CR>(f); break;
    default: sample<STYLE_LUMA>(f); break;
    }
    if (over)
        draw_over(words);
    else
        draw_plain(words);
}

} // namespace

const overlay_scope_t overlays_waveform = {OVERLAY_WAVEFORM, waveform_init, configure, dimensions, nullptr, compute};

int waveform_init(void)
{
    wf.size = 0;
    wf.param = 0;
    int rc = load_bg();
    layout();
    if (rc != 0) {
        LOGMSG(LOG_err, "waveform: failed to load background image\n");
        return -1;
    }
    return 0;
}

void waveform_uninit(void) { wf = waveform_state{}; }

void waveform_set_style(int style)
{
    if (style < STYLE_LUMA || style > STYLE_CR) {
        LOGMSG(LOG_err, "waveform: unsupported style %d\n", style);
        return;
    }
    wf.style = style;
    layout();
}

void waveform_set_resolution(int resolution)
{
    if (resolution < RES_LOW || resolution > RES_HIGHEST) {
        LOGMSG(LOG_err, "waveform: unsupported resolution %d\n", resolution);
        return;
    }
    wf.resolution = resolution;
    layout();
}
