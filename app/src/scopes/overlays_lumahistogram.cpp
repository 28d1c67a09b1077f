#include "app/scopes/overlays_lumahistogram.h"

#include <algorithm>
#include <vector>

#include "app/scopes/overlays_bg.h"
#include "brenmar/base/log.h"
#include "brenmar/display/memset32.h"

namespace
{

constexpr int kLevels = 256;
constexpr int kRows = 288;
constexpr int kBaseline = 255;       // bars rise from here
constexpr int kFlippedBaseline = 32; // and fall from here when mirrored vertically
constexpr int kFullWidth = 1280;
constexpr int kTallest = 253; // rows above the baseline of the fullest level
// A lit pixel: brighter than studio white, no colour.
constexpr uint8_t kLitChroma = 128, kLitLuma = 255;

struct background {
    const char *path;
    int w;
};

constexpr background kSmall = {"../graphics/histogram-bg-small.uyvy", 256};
constexpr background kLarge = {"../graphics/histogram-bg.uyvy", 1280};

struct histogram_state {
    uint32_t bins[kLevels] = {};
    rect_size_t video{0, 0};
    int size = 0;
    int markings = 0;
    int hflip = 0, vflip = 0;
    std::vector<uint8_t> bg;
    const background *bg_loaded = nullptr;
    // The background fitted to a plane narrower than the file.
    std::vector<uint8_t> fitted;
    int fitted_w = 0;

    // Derived from the values above.
    int plane_w = 256;
    int pitch = 1; // plane pixels per level
    int lit = 1;   // lit pixels of each level's column
};

histogram_state hist;

const background &wanted_background() { return hist.size == 0 ? kSmall : kLarge; }

int load_bg()
{
    const background &b = wanted_background();
    if (hist.bg_loaded == &b)
        return 0;
    hist.bg_loaded = nullptr;
    hist.fitted_w = 0;
    if (overlays_bg_read("histogram: ", b.path, static_cast<size_t>(b.w) * kRows * 2, &hist.bg) != 0)
        return -1;
    hist.bg_loaded = &b;
    return 0;
}

void layout()
{
    if (hist.size == 0) {
        hist.plane_w = kLevels;
        hist.pitch = 1;
        hist.lit = 1;
        return;
    }
    // Full width is 1280, five pixels a level; a narrower picture (1024)
    // keeps every level with four.
    const int w = hist.video.w > 0 ? std::min(hist.video.w, kFullWidth) & ~1 : kFullWidth;
    hist.pitch = std::max(w / kLevels, 1);
    hist.plane_w = hist.pitch == 5 ? w : hist.pitch * kLevels;
    hist.lit = hist.pitch > 1 ? hist.pitch - 1 : 1;
}

// A background wider than the plane is resampled to it column by column,
// so that its marks stay over the levels they mark.
void fit_bg()
{
    if (!hist.bg_loaded || hist.bg_loaded->w <= hist.plane_w || hist.fitted_w == hist.plane_w)
        return;
    const int src_w = hist.bg_loaded->w, dst_w = hist.plane_w;
    hist.fitted.resize(static_cast<size_t>(dst_w) * kRows * 2);
    for (int r = 0; r < kRows; ++r) {
        const uint8_t *in = hist.bg.data() + static_cast<size_t>(r) * src_w * 2;
        uint8_t *out = hist.fitted.data() + static_cast<size_t>(r) * dst_w * 2;
        for (int x = 0; x < dst_w; x += 2) {
            const int s0 = x * src_w / dst_w, s1 = (x + 1) * src_w / dst_w;
            const uint8_t *pair = in + (s0 & ~1) * 2;
            out[2 * x] = pair[0];
            out[2 * x + 1] = in[s0 * 2 + 1];
            out[2 * x + 2] = pair[2];
            out[2 * x + 3] = in[s1 * 2 + 1];
        }
    }
    hist.fitted_w = dst_w;
}

int configure(int size, rect_size_t video, int markings, int, int hflip, int vflip, int)
{
    if (size < 0 || size > 2) {
        LOGMSG(LOG_err, "lumahistogram: unsupported size\n");
        return -1;
    }
    hist.video = video;
    hist.markings = markings;
    hist.hflip = hflip;
    hist.vflip = vflip;
    hist.size = size;
    // Without its background the scope draws as with markings off.
    if (load_bg() != 0)
        LOGMSG(LOG_err, "histogram: failed to load background image\n");
    layout();
    fit_bg();
    return 0;
}

void dimensions(rect_size_t *size, int *vzoom, int *)
{
    *size = {hist.plane_w, hist.size == 2 ? 2 * kRows : kRows};
    *vzoom = hist.size == 2 ? 1 : 0;
}

int location_applies(int size) { return size == 0; }

void count(const uint8_t *frame)
{
    std::fill(std::begin(hist.bins), std::end(hist.bins), 0u);
    const int words = hist.video.w / 2, h = hist.video.h;
    uint32_t *bins = hist.bins;
    for (int r = 0; r < h; ++r) {
        const uint8_t *row = frame + static_cast<size_t>(r) * words * 4;
        for (int k = r & 1; k < words; k += 2) {
            ++bins[row[4 * k + 1]];
            ++bins[row[4 * k + 3]];
        }
    }
}

void compute(const void *frame, void *plane)
{
    if (!frame || !plane)
        return;
    const int plane_words = hist.plane_w / 2;
    if (hist.markings && hist.bg_loaded) {
        const bool fitted = hist.fitted_w == hist.plane_w;
        const uint8_t *bg = fitted ? hist.fitted.data() : hist.bg.data();
        const int bg_w = fitted ? hist.fitted_w : hist.bg_loaded->w;
        const overlays_bg_span all{0, 0, plane_words};
        overlays_bg_copy(plane, plane_words, bg, bg_w / 2, kRows, hist.hflip, hist.vflip, &all, 1);
    } else {
        memset32(plane, OVERLAYS_BLACK, static_cast<size_t>(plane_words) * kRows);
    }
    count(static_cast<const uint8_t *>(frame));
    uint32_t most = 0;
    for (uint32_t b : hist.bins)
        most = std::max(most, b);

    // A pixel is one 16-bit unit (chroma, luma) of the plane row.
    auto *units = static_cast<uint8_t *>(plane);
    const size_t row_bytes = static_cast<size_t>(hist.plane_w) * 2;
    const int first = hist.vflip ? kFlippedBaseline : kBaseline;
    const ptrdiff_t along = hist.vflip ? static_cast<ptrdiff_t>(row_bytes) : -static_cast<ptrdiff_t>(row_bytes);
    for (int x = 0; x < kLevels; ++x) {
        const int level = hist.hflip ? kLevels - 1 - x : x;
        // At most 512000 samples a level (1280 x 800) times 253: no overflow.
        // No samples at all (no picture yet): baselines only.
        const uint32_t n = most ? hist.bins[level] * kTallest / most : 0;
        uint8_t *px = units + static_cast<size_t>(first) * row_bytes + static_cast<size_t>(x) * hist.pitch * 2;
        for (uint32_t i = 0; i <= n; ++i, px += along)
            for (int j = 0; j < hist.lit; ++j) {
                px[2 * j] = kLitChroma;
                px[2 * j + 1] = kLitLuma;
            }
    }
}

} // namespace

const overlay_scope_t overlays_lumahistogram = {OVERLAY_HISTOGRAM, lumahistogram_init, configure,
                                                dimensions,        location_applies,   compute};

int lumahistogram_init(void)
{
    hist.size = 0;
    int rc = load_bg();
    layout();
    if (rc != 0) {
        LOGMSG(LOG_err, "histogram: failed to load background image\n");
        return -1;
    }
    return 0;
}

void lumahistogram_uninit(void) { hist = histogram_state{}; }
