// What the four scopes share: their studio black, loading a background
// (raw UYVY, no header, an exact byte count) and copying it into a plane,
// mirrored and clipped to the plane's width.
//
// No state: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Studio-range black as one UYVY word (U 128, Y 16, V 128, Y 16) and with
// a chroma tint.
constexpr uint32_t overlays_uyvy(unsigned u, unsigned y0, unsigned v, unsigned y1)
{
    return u | y0 << 8 | v << 16 | y1 << 24;
}
constexpr uint32_t OVERLAYS_BLACK = overlays_uyvy(128, 16, 128, 16);

// Reads exactly `bytes` bytes of `path` into `dst`. 0, or -1 after logging
// "<prefix>unable to open '<path>': <error>" or "<prefix>unable to read all
// data" (with ": <error>" appended when `read_error_text` is set).
int overlays_bg_load(const char *prefix, const char *path, void *dst, size_t bytes, int read_error_text);
// The same into `out`, sized to `bytes`; -1 also when memory is short.
int overlays_bg_read(const char *prefix, const char *path, size_t bytes, std::vector<uint8_t> *out);

// The words [from, end) of a row of `words` words that hold all of it that
// is not black; from == end for a black row.
struct overlays_bg_extent {
    int from, end;
};
overlays_bg_extent overlays_bg_marked(const uint32_t *row, int words);

// A run of words of one background row copied to a place of the plane row.
struct overlays_bg_span {
    int src; // first word in the background row
    int dst; // first word in the plane row (unmirrored)
    int len; // words
};

// Copies `rows` rows of a background `bg_w32` words wide into a plane
// `plane_w32` words wide, span by span, the whole mirrored as asked: the
// horizontal flip mirrors the plane row that the spans make, the vertical
// one the order of the rows. Spans are clipped to both widths.
void overlays_bg_copy(void *plane, int plane_w32, const void *bg, int bg_w32, int rows, int hflip, int vflip,
                      const overlays_bg_span *spans, int nspans);
