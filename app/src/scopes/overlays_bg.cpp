/*
 * Loads fixed-size raw background images from disk and copies them into overlay planes, optionally
 * mirrored. overlays_bg_read sizes a vector and fills it through overlays_bg_load, which fails on
 * any short read. overlays_bg_marked trims OVERLAYS_BLACK words from both ends of a row.
 * overlays_bg_copy copies the whole plane in one call when a single span covers it, and otherwise
 * copies each span row by row, placing each one where it would land after mirroring.
 */
#include "app/scopes/overlays_bg.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brenmar/base/checked_alloc.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/imgconv.h"

int overlays_bg_load(const char *prefix, const char *path, void *dst, size_t bytes, int read_error_text)
{
    FILE *f = plat_fopen(path, "rb");
    if (!f) {
        // errno is saved first because the logging call may change it.
        int e = errno;
        LOGMSG(LOG_err, "%sunable to open '%s': %s\n", prefix, path, strerror(e));
        return -1;
    }
    size_t got = fread(dst, 1, bytes, f);
    // errno is read only on a real stream error, and before fclose can overwrite it; a short file
    // logs "end of file" instead.
    int e = ferror(f) ? errno : 0;
    fclose(f);
    // Any short read fails, even though dst may already be partly filled.
    if (got != bytes) {
        if (read_error_text)
            LOGMSG(LOG_err, "%sunable to read all data: %s\n", prefix, e ? strerror(e) : "end of file");
        else
            LOGMSG(LOG_err, "%sunable to read all data\n", prefix);
        return -1;
    }
    return 0;
}

int overlays_bg_read(const char *prefix, const char *path, size_t bytes, std::vector<uint8_t> *out)
{
    if (!checked_resize(*out, bytes)) {
        LOGMSG(LOG_err, "%sno memory for '%s'\n", prefix, path);
        return -1;
    }
    return overlays_bg_load(prefix, path, out->data(), bytes, 0);
}

overlays_bg_extent overlays_bg_marked(const uint32_t *row, int words)
{
    int from = 0, end = words;
    while (from < end && row[from] == OVERLAYS_BLACK)
        ++from;
    // An all-black row of 6 words gives {6, 6}, an empty extent at the row's end.
    while (end > from && row[end - 1] == OVERLAYS_BLACK)
        --end;
    return {from, end};
}

void overlays_bg_copy(void *plane, int plane_w32, const void *bg, int bg_w32, int rows, int hflip, int vflip,
                      const overlays_bg_span *spans, int nspans)
{
    if (!plane || !bg || plane_w32 <= 0 || bg_w32 <= 0 || rows <= 0)
        return;
    // The common case, a background as wide as the plane: one copy.
    if (nspans == 1 && spans[0].src == 0 && spans[0].dst == 0 && spans[0].len >= plane_w32 && bg_w32 == plane_w32) {
        imgconv_uyvy_flip(plane, bg, plane_w32, rows, hflip, vflip);
        return;
    }
    auto *out = static_cast<uint8_t *>(plane);
    const auto *in = static_cast<const uint8_t *>(bg);
    const size_t out_row = static_cast<size_t>(plane_w32) * 4, in_row = static_cast<size_t>(bg_w32) * 4;
    for (int i = 0; i < nspans; ++i) {
        const overlays_bg_span &s = spans[i];
        if (s.src < 0 || s.dst < 0 || s.src >= bg_w32 || s.dst >= plane_w32)
            continue;
        // The length is clamped so that neither row is overrun: src 600 in a 640-word background
        // with len 100 gives 40.
        const int len = std::min({s.len, bg_w32 - s.src, plane_w32 - s.dst});
        if (len <= 0)
            continue;
        // Mirroring moves the span as well: dst 0 with len 40 in a 640-word plane lands at 600.
        const int at = hflip ? plane_w32 - s.dst - len : s.dst;
        for (int r = 0; r < rows; ++r) {
            const uint8_t *src = in + static_cast<size_t>(r) * in_row + static_cast<size_t>(s.src) * 4;
            // The vertical flip writes source row r to plane row rows-1-r, and each row is
            // mirrored on its own.
            uint8_t *dst = out + static_cast<size_t>(vflip ? rows - 1 - r : r) * out_row + static_cast<size_t>(at) * 4;
            imgconv_uyvy_flip(dst, src, len, 1, hflip, 0);
        }
    }
}
