/*
 * Fills a packed-pixel frame with a four-band colour-bar pattern from a table of 32-bit words,
 * each holding two pixels that share one Y. Segment widths come from half the frame width, counted
 * in pixel pairs, and band heights come from twelfths of the height. The third band's third
 * segment is a computed ramp rather than a table value.
 */
#include "app/video/color_bars.h"

#include "brenmar/display/memset32.h"

namespace
{

// Packs U in the low byte, then Y, then V, then Y again.
constexpr uint32_t yuv(uint32_t y, uint32_t u, uint32_t v) { return u | y << 8 | v << 16 | y << 24; }

} // namespace

// Rows are bands and columns are segments; unused columns stay zero.
const uint32_t color_bars_table[4][12] = {
    {yuv(104, 128, 128), yuv(180, 128, 128), yuv(168, 44, 136), yuv(145, 147, 44), yuv(133, 63, 52), yuv(63, 193, 204),
     yuv(51, 109, 212), yuv(28, 212, 120), yuv(104, 128, 128)},
    {yuv(180, 154, 16), yuv(31, 153, 105), yuv(180, 128, 128), yuv(32, 240, 118)},
    {yuv(219, 16, 138), yuv(31, 169, 142), 0, yuv(63, 102, 240)},
    {yuv(49, 128, 128), yuv(16, 128, 128), yuv(235, 128, 128), yuv(16, 128, 128), yuv(12, 128, 128), yuv(16, 128, 128),
     yuv(20, 128, 128), yuv(16, 128, 128), yuv(25, 128, 128), yuv(16, 128, 128), yuv(49, 128, 128)},
};

void color_bars_draw(void *buffer, int width, int height, int stride)
{
    if (!buffer || width < 2 || height < 1)
        return;
    // Counted in 32-bit words of two pixels each. Example for 1920 by 1080: half is 960, e is 102,
    // f and r are 123 and s is 34. The fourth band's second segment is then 408 - 170 - 85 = 153,
    // and each band sums to 960.
    const int half = width / 2;
    const int e = (3 * half) / 28;
    const int side = half - 7 * e;
    const int f = side / 2, r = side - f;
    const int s = (3 * half) / 84;
    const int widths[4][12] = {
        {f, e, e, e, e, e, e, e, r},
        {f, e, 6 * e, r},
        {f, e, 6 * e, r},
        {f, 4 * e - 5 * s - (5 * e / 6), 2 * e, 5 * e / 6, s, s, s, s, s, e, r},
    };
    const int segments[4] = {9, 4, 4, 11};
    // For a height of 1080, c is 90 and the bands end at rows 630, 720, 810 and 1080; below 12
    // rows, every row is in the last band.
    const int c = height / 12;
    const int band_end[4] = {7 * c, 8 * c, 9 * c, height};
    // stride is counted in pixels: rounded down to even and halved, it gives the words per row.
    const int row_words = (stride & ~1) / 2;
    auto *words = static_cast<uint32_t *>(buffer);

    int row = 0;
    for (int band = 0; band < 4; ++band) {
        for (; row < band_end[band]; ++row) {
            uint32_t *out = words + static_cast<long>(row) * row_words;
            int pos = 0;
            for (int seg = 0; seg < segments[band] && pos < half; ++seg) {
                int n = widths[band][seg];
                // Widths that come out zero or negative on narrow frames are skipped, and the last
                // segment is cut off at half.
                if (n <= 0)
                    continue;
                if (n > half - pos)
                    n = half - pos;
                // Example with e 102: pixels is 1224, the first pair gets Y 16 and 17, and the
                // last pair ends at 235.
                if (band == 2 && seg == 2) {
                    // Y = 16 + ceil(219 p / 2n) over the segment's 2n pixels.
                    const int pixels = 2 * widths[band][seg];
                    for (int k = 0; k < n; ++k) {
                        uint32_t y0 = 16 + static_cast<uint32_t>((219 * 2 * k + pixels - 1) / pixels);
                        uint32_t y1 = 16 + static_cast<uint32_t>((219 * (2 * k + 1) + pixels - 1) / pixels);
                        out[pos + k] = 128 | y0 << 8 | 128 << 16 | y1 << 24;
                    }
                } else {
                    memset32(out + pos, color_bars_table[band][seg], static_cast<size_t>(n));
                }
                pos += n;
            }
        }
    }
}
