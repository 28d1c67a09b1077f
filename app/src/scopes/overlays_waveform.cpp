#include "app/scopes/overlays_waveform.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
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
// The frame is counted in vertical strips of this many columns, so that a
// strip's counters (8 KiB) stay in the unit's 16 KiB data cache while the
// whole height is read; counting every column of a row at once walks a
// grid of up to 640 KB and misses the cache on nearly every count.
constexpr int kStripCols = 16;
constexpr int kStripWords = kStripCols / 2;
// Words at the right edge of a full-width background that hold a label.
constexpr int kRightEdgeWords = 32;
// One count of a counter word's odd column.
constexpr uint32_t kOddCount = 0x10000;
// The unit's cache line: strips start on one in the frame, so that no line
// is read for two strips.
constexpr uintptr_t kLineBytes = 32;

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
    // The counts of one strip: kLevels rows of kStripWords words, row 0 the
    // top of the trace; each word holds the 16-bit counts of two columns.
    // All zero between strips.
    alignas(kLineBytes) std::array<uint32_t, kLevels * kStripWords> strip{};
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
    // The background as it lies in the plane (mirrored, cut to the plane's
    // width), made when the settings change: the trace is drawn from it
    // into the plane, every word written once, where copying it into the
    // plane and brightening it there read the plane back from memory.
    std::vector<uint32_t> placed;
    bool placed_ok = false;
    // Of each trace row, the words [marked_from, marked_end) hold all that
    // is not black in it: a strip outside them is drawn over black without
    // reading the background (most of a graticule is black).
    uint16_t marked_from[kLevels] = {}, marked_end[kLevels] = {};

    // Derived by `layout` from the values above.
    sampling mode = sampling::group_first_word;
    int every_second_row = 0;
    int cols = 0;
    int words_per_col = 1;
    int plane_w = 0, plane_h = 0, zoom = 0;
    int trace_rows = 0; // plane rows the background covers
    int origin = 0;     // plane row of level row 0
    uint8_t trace_u = 128, trace_v = 128;
    uint32_t level_row[kLevels] = {}; // strip counter offset of the row of each value
    // The ramp, and past its 800 entries its last value, up to the largest
    // count a frame can give (its height), so that a count indexes it
    // without a bound check.
    std::vector<uint8_t> ramp;
    uint8_t add_clamped[kLevels + kWhite + 1] = {};
    // The luma a count lifts black to over the background, by the count.
    std::vector<uint8_t> lift_black;
    std::vector<uint32_t> plain; // the drawn word of each count, markings off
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
    const size_t n = std::max<size_t>(kRampLength, static_cast<size_t>(std::max(wf.video.h, 0)) + 1);
    wf.ramp.assign(n, 0);
    for (size_t k = 1; k < n; ++k)
        wf.ramp[k] = k < kRampLength ? static_cast<uint8_t>(std::min(wf.ramp[k - 1] + wf.step, kWhite))
                                     : wf.ramp[kRampLength - 1];
    for (int i = 0; i <= kLevels - 1 + kWhite; ++i)
        wf.add_clamped[i] = static_cast<uint8_t>(std::min(i, kWhite));
    const unsigned black = (OVERLAYS_BLACK >> 8) & 0xff;
    wf.lift_black.resize(n);
    for (size_t k = 0; k < n; ++k)
        wf.lift_black[k] = wf.add_clamped[black + wf.ramp[k]];
    wf.plain.resize(n);
    wf.plain[0] = overlays_uyvy(wf.trace_u, 16, wf.trace_v, 16);
    for (size_t k = 1; k < n; ++k)
        wf.plain[k] = overlays_uyvy(wf.trace_u, wf.ramp[k], wf.trace_v, wf.ramp[k]);
}

void place_bg()
{
    wf.placed_ok = false;
    if (!wf.markings || !wf.bg_loaded || wf.plane_w < 2)
        return;
    const background &b = *wf.bg_loaded;
    const int plane_words = wf.plane_w / 2, rows = std::min(b.h, wf.trace_rows);
    wf.placed.assign(static_cast<size_t>(plane_words) * rows, OVERLAYS_BLACK);
    // A plane narrower than the background (a 1024-wide picture) keeps the
    // background's left part and its right edge, where the scale's name
    // sits, so that every label stays whole; the level lines run through.
    const int bg_words = b.w / 2;
    const int edge = plane_words < bg_words && plane_words > 2 * kRightEdgeWords ? kRightEdgeWords : 0;
    const overlays_bg_span spans[2] = {{0, 0, plane_words - edge}, {bg_words - edge, plane_words - edge, edge}};
    overlays_bg_copy(wf.placed.data(), plane_words, wf.bg.data(), bg_words, rows, wf.hflip, wf.vflip, spans,
                     edge ? 2 : 1);
    for (int r = 0; r < kLevels && wf.origin + r < rows; ++r) {
        const overlays_bg_extent marked =
            overlays_bg_marked(wf.placed.data() + static_cast<size_t>(wf.origin + r) * plane_words, plane_words);
        wf.marked_from[r] = static_cast<uint16_t>(marked.from);
        wf.marked_end[r] = static_cast<uint16_t>(marked.end);
    }
    wf.placed_ok = true;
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
        wf.level_row[v] = static_cast<uint32_t>(wf.vflip ? v : kLevels - 1 - v) * kStripWords;
    build_ramp();
    place_bg();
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

// Frame bytes each column takes its samples from.
int column_bytes()
{
    switch (wf.mode) {
    case sampling::group_first_word:
    case sampling::group_average: return 16;
    case sampling::pair_alternate:
    case sampling::pair_first_word: return 8;
    case sampling::each_word: return 4;
    case sampling::each_pixel: break;
    }
    return 2;
}

// Counts the samples of one frame row into a strip row, two columns at a
// time: the even one in the low half of the word, the odd one in the high.
template <typename Value>
inline void count_row(const uint8_t *row, uint32_t *strip, const uint32_t *level_row, int n, Value value)
{
    int k = 0;
    for (; k + 1 < n; k += 2) {
        strip[level_row[value(row, k)] + (k >> 1)] += 1;
        strip[level_row[value(row, k + 1)] + (k >> 1)] += kOddCount;
    }
    if (k < n)
        strip[level_row[value(row, k)] + (k >> 1)] += 1;
}

// The counter word of a luma value's level row for pixel pair J of a full
// strip, at the highest resolution: the level row follows from the value
// with a shift, without a table.
template <bool Flip> inline uint32_t *level_word(uint32_t *top, unsigned value)
{
    return Flip ? top + value * kStripWords : top - value * kStripWords;
}

template <bool Flip, size_t... J>
[[gnu::always_inline]] inline void count_pixels(const uint8_t *row, uint32_t *top, std::index_sequence<J...>)
{
    ((level_word<Flip>(top, row[4 * J + 1])[J] += 1, level_word<Flip>(top, row[4 * J + 3])[J] += kOddCount), ...);
}

// A full strip of one column per pixel, the scope's default: every frame
// row of it is one cache line, counted without a loop.
template <bool Flip> void count_pixel_strip(const uint8_t *row, const uint8_t *rows_end, size_t row_step)
{
    uint32_t *const top = wf.strip.data() + (Flip ? 0 : (kLevels - 1) * kStripWords);
    for (; row < rows_end; row += row_step)
        count_pixels<Flip>(row, top, std::make_index_sequence<kStripWords>());
}

// Counts the frame's samples of columns [first, end) into the strip's
// counters, whose column 0 is `first`.
template <int Style> void sample_strip(const uint8_t *frame, int first, int end)
{
    const int w = wf.video.w, h = wf.video.h, n = end - first;
    const size_t row_bytes = static_cast<size_t>(w) * 2;
    const uint32_t *level_row = wf.level_row;
    uint32_t *strip = wf.strip.data();
    const size_t row_step = row_bytes * (wf.every_second_row ? 2 : 1);
    const uint8_t *row = frame + static_cast<size_t>(first) * static_cast<size_t>(column_bytes());
    const uint8_t *const rows_end = frame + static_cast<size_t>(h) * row_bytes;
    switch (wf.mode) {
    case sampling::group_first_word:
        for (; row < rows_end; row += row_step)
            count_row(row, strip, level_row, n, [](const uint8_t *r, int k) { return value_of<Style>(r + 16 * k); });
        break;
    case sampling::group_average:
        for (; row < rows_end; row += row_step)
            count_row(row, strip, level_row, n, [](const uint8_t *r, int k) {
                const uint8_t *g = r + 16 * k;
                return (value_of<Style>(g) + value_of<Style>(g + 4) + value_of<Style>(g + 8) +
                        value_of<Style>(g + 12)) >>
                       2;
            });
        break;
    case sampling::pair_alternate:
        // Sampled rows are 0, 2, 4 ...: the first word on rows 0, 4 ...,
        // the second on rows 2, 6 ...
        for (int r = 0; row < rows_end; row += row_step, r += 2)
            count_row(row + ((r & 2) ? 4 : 0), strip, level_row, n,
                      [](const uint8_t *word, int k) { return value_of<Style>(word + 8 * k); });
        break;
    case sampling::pair_first_word:
        for (; row < rows_end; row += row_step)
            count_row(row, strip, level_row, n, [](const uint8_t *r, int k) { return value_of<Style>(r + 8 * k); });
        break;
    case sampling::each_word:
        for (; row < rows_end; row += row_step)
            count_row(row, strip, level_row, n, [](const uint8_t *r, int k) { return value_of<Style>(r + 4 * k); });
        break;
    case sampling::each_pixel:
        if (n == kStripCols) {
            if (wf.vflip)
                count_pixel_strip<true>(row, rows_end, row_step);
            else
                count_pixel_strip<false>(row, rows_end, row_step);
            break;
        }
        // Columns in pairs: an odd last one has no word of its own.
        for (; row < rows_end; row += row_step)
            count_row(row, strip, level_row, n & ~1, [](const uint8_t *r, int k) { return unsigned{r[2 * k + 1]}; });
        break;
    }
}

inline unsigned low_count(uint32_t two) { return two & 0xffff; }
inline unsigned high_count(uint32_t two) { return two >> 16; }
inline unsigned count_of(const uint32_t *row, int k) { return (row[k >> 1] >> ((k & 1) * 16)) & 0xffff; }

// A strip's background where the graticule has nothing.
constexpr std::array<uint32_t, kStripWords> kBlackRow = [] {
    std::array<uint32_t, kStripWords> row{};
    row.fill(OVERLAYS_BLACK);
    return row;
}();
const uint32_t *const kBlackWords = kBlackRow.data();

// Whether a full strip's level row has a count.
inline bool any_count(const uint32_t *row)
{
    uint32_t any = 0;
#pragma GCC unroll 8
    for (int j = 0; j < kStripWords; ++j)
        any |= row[j];
    return any != 0;
}

// A full strip's level row at one column per pixel with nothing under the
// trace but `black`: a word without a count is `black`, any other the
// trace's `chroma` with each column's luma looked up by its count in
// `lift`. Clears the counts. Most of a strip's words are drawn here, so
// the row is unrolled.
[[gnu::always_inline]] inline void draw_pairs(uint32_t *counts, uint32_t *pairs, uint32_t black, const uint8_t *lift,
                                              uint32_t chroma)
{
#pragma GCC unroll 8
    for (int j = 0; j < kStripWords; ++j) {
        const uint32_t two = counts[j];
        if (two == 0) {
            pairs[j] = black;
            continue;
        }
        counts[j] = 0;
        pairs[j] = chroma | static_cast<uint32_t>(lift[low_count(two)]) << 8 |
                   static_cast<uint32_t>(lift[high_count(two)]) << 24;
    }
}

// What drawing a strip's columns [first, end) works with, copied out of
// the module state so that the plane's stores do not make the compiler
// load it again for every word.
struct strip_draw {
    int plane_words, n, words;
    sampling mode;
    int words_per_col;
    const uint8_t *ramp;
    uint32_t *counts; // the strip's first level row
    uint32_t *out;    // the plane row of level row 0
};

strip_draw strip_draw_of(uint32_t *plane, int first, int end)
{
    const int plane_words = wf.plane_w / 2, n = end - first;
    return {plane_words,      n,
            (n + 1) / 2,      wf.mode,
            wf.words_per_col, wf.ramp.data(),
            wf.strip.data(),  plane + static_cast<size_t>(wf.origin) * plane_words};
}

// Draws the strip's columns [first, end) from its counters and clears
// them for the next strip.
void draw_plain(uint32_t *plane, int first, int end)
{
    auto [plane_words, n, words, mode, words_per_col, ramp, counts, out] = strip_draw_of(plane, first, end);
    const uint32_t *plain = wf.plain.data();
    const uint32_t black = plain[0];
    for (int r = 0; r < kLevels; ++r, counts += kStripWords, out += plane_words) {
        if (mode == sampling::each_pixel) {
            uint32_t *pairs = out + first / 2;
            if (n == kStripCols) {
                draw_pairs(counts, pairs, black, ramp, overlays_uyvy(128, 0, 128, 0));
                continue;
            }
            for (int j = 0; j < n / 2; ++j) {
                const uint32_t two = counts[j];
                pairs[j] = two == 0 ? black : overlays_uyvy(128, ramp[low_count(two)], 128, ramp[high_count(two)]);
            }
        } else if (words_per_col == 2) {
            for (int k = 0; k < n; ++k) {
                const uint32_t word = plain[count_of(counts, k)];
                out[2 * (first + k)] = word;
                out[2 * (first + k) + 1] = word;
            }
        } else {
            for (int k = 0; k < n; ++k)
                out[first + k] = plain[count_of(counts, k)];
        }
        for (int j = 0; j < words; ++j)
            counts[j] = 0;
    }
}

// Over the background: a hit brightens the background by the ramp and
// takes the trace colour; every other word is the background's.
void draw_over(uint32_t *plane, int first, int end)
{
    auto [plane_words, n, words, mode, words_per_col, ramp, counts, out] = strip_draw_of(plane, first, end);
    const uint32_t *bg = wf.placed.data() + static_cast<size_t>(wf.origin) * plane_words;
    const uint8_t *add_clamped = wf.add_clamped;
    const uint8_t *lift_black = wf.lift_black.data();
    const uint32_t chroma = overlays_uyvy(wf.trace_u, 0, wf.trace_v, 0);
    auto brighten = [chroma, add_clamped](uint32_t word, unsigned add0, unsigned add1) {
        const unsigned y0 = add_clamped[((word >> 8) & 0xff) + add0];
        const unsigned y1 = add_clamped[(word >> 24) + add1];
        return chroma | y0 << 8 | y1 << 24;
    };
    for (int r = 0; r < kLevels; ++r, counts += kStripWords, out += plane_words, bg += plane_words) {
        if (mode == sampling::each_pixel) {
            uint32_t *pairs = out + first / 2;
            const int from = first / 2, end_word = from + n / 2;
            const bool black = end_word <= wf.marked_from[r] || from >= wf.marked_end[r];
            const uint32_t *under = black ? kBlackWords : bg + from;
            if (n == kStripCols && black) {
                draw_pairs(counts, pairs, OVERLAYS_BLACK, lift_black, chroma);
                continue;
            }
            // Most level rows of a strip have no hit at all.
            if (n == kStripCols && !any_count(counts)) {
#pragma GCC unroll 8
                for (int j = 0; j < kStripWords; ++j)
                    pairs[j] = under[j];
                continue;
            }
            for (int j = 0; j < n / 2; ++j) {
                const uint32_t two = counts[j];
                if (two == 0) {
                    pairs[j] = under[j];
                    continue;
                }
                counts[j] = 0;
                pairs[j] = brighten(under[j], ramp[low_count(two)], ramp[high_count(two)]);
            }
            continue;
        }
        for (int k = 0; k < n; ++k) {
            const unsigned c = count_of(counts, k);
            const unsigned add = ramp[c];
            if (words_per_col == 2) {
                const int at = 2 * (first + k);
                out[at] = c ? brighten(bg[at], add, add) : bg[at];
                out[at + 1] = c ? brighten(bg[at + 1], add, add) : bg[at + 1];
            } else {
                out[first + k] = c ? brighten(bg[first + k], add, add) : bg[first + k];
            }
        }
        for (int j = 0; j < words; ++j)
            counts[j] = 0;
    }
}

// The plane words the columns draw in each trace row.
int drawn_words()
{
    switch (wf.mode) {
    case sampling::each_pixel: return wf.cols / 2;
    case sampling::pair_alternate:
    case sampling::pair_first_word: return 2 * wf.cols;
    default: break;
    }
    return wf.cols * wf.words_per_col;
}

int configure(int size, rect_size_t video, int markings, int param, int hflip, int vflip, int intensity)
{
    if (size < 0 || size > 2) {
        LOGMSG(LOG_err, "waveform: unsupported size\n");
        return -1;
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
    if (!frame || !plane || wf.cols <= 0)
        return;
    wf.strip.fill(0);
    auto *words = static_cast<uint32_t *>(plane);
    const bool over = wf.markings && wf.placed_ok;
    if (over) {
        // The background of the rows outside the trace (the labels) and of
        // the words right of the last column; the strips draw the rest.
        const size_t plane_words = static_cast<size_t>(wf.plane_w / 2);
        const size_t rows = wf.placed.size() / plane_words, trace_end = static_cast<size_t>(wf.origin) + kLevels;
        const size_t drawn = static_cast<size_t>(drawn_words());
        for (size_t r = 0; r < rows; ++r) {
            const bool traced = r >= static_cast<size_t>(wf.origin) && r < trace_end;
            const size_t from = traced ? drawn : 0;
            std::memcpy(words + r * plane_words + from, wf.placed.data() + r * plane_words + from,
                        (plane_words - from) * 4);
        }
    }
    const auto *f = static_cast<const uint8_t *>(frame);
    // A first, narrower strip up to the frame's first line boundary; pairs
    // of pixel columns share a word and so a strip.
    const uintptr_t misaligned = reinterpret_cast<uintptr_t>(f) % kLineBytes;
    int first_end =
        misaligned ? static_cast<int>((kLineBytes - misaligned) / static_cast<uintptr_t>(column_bytes())) : 0;
    if (wf.mode == sampling::each_pixel)
        first_end &= ~1;
    for (int first = 0; first < wf.cols;) {
        const int end = std::min(first == 0 && first_end > 0 ? first_end : first + kStripCols, wf.cols);
        switch (wf.style) {
        case STYLE_CB: sample_strip<STYLE_CB>(f, first, end); break;
        case STYLE_CR: sample_strip<STYLE_CR>(f, first, end); break;
        default: sample_strip<STYLE_LUMA>(f, first, end); break;
        }
        if (over)
            draw_over(words, first, end);
        else
            draw_plain(words, first, end);
        first = end;
    }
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
