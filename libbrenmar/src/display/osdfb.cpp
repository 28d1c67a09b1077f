#include "brenmar/display/osdfb.h"

#include <algorithm>
#include <cstring>

#include "brenmar/base/in_register.h"
#include "brenmar/display/kt9_fb.h"

namespace
{

inline void store32(uint8_t *dst, uint32_t v) { std::memcpy(dst, &v, sizeof(v)); }

inline bool word_aligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % 4 == 0; }

// The masks of the pixel packing below, held in registers so that each goes
// with its shift in one instruction on the unit (see in_register.h).
struct pack_masks {
    uint32_t rb, g, level;
};

inline pack_masks make_masks() { return {in_register(0x001f001fu), in_register(0x07e0u), in_register(0x70u)}; }

// The RGB565 colour of `p` in the low half. Bits 16 to 20 hold a copy of
// red, which the shift of a high pixel drops and a low one has cleared.
inline uint32_t rgb565(uint32_t p, const pack_masks &m)
{
    const uint32_t rb = p >> 3 & m.rb; // red at bit 16, blue at bit 0
    return rb | rb >> 5 | (p >> 5 & m.g);
}

// The colours of two pixels as one word, `lo` in the low half.
inline uint32_t pair565(uint32_t lo, uint32_t hi, const pack_masks &m)
{
    return (rgb565(lo, m) & ~0x001f0000u) | rgb565(hi, m) << 16;
}

// The opacity of two pixels in eight levels each (0 transparent to 7
// opaque) as one byte, the first in the high nibble.
inline uint8_t pair_levels(uint32_t first, uint32_t second, const pack_masks &m)
{
    return static_cast<uint8_t>((first >> 25 & m.level) | second >> 29);
}

// `w` pixels (even) from `src` into the colour plane at `o` and the levels
// at `b`. Rows of an even-width OSD start on a word, so colour pairs go out
// as one word.
void render_row(const uint32_t *src, uint8_t *o, uint8_t *b, int w)
{
    const pack_masks m = make_masks();
    int i = 0;
    if (word_aligned(o)) {
        auto *ow = static_cast<uint32_t *>(static_cast<void *>(o));
        for (; i + 4 <= w; i += 4, src += 4, ow += 2, b += 2) {
            const uint32_t p0 = src[0], p1 = src[1], p2 = src[2], p3 = src[3];
            ow[0] = pair565(p0, p1, m);
            ow[1] = pair565(p2, p3, m);
            b[0] = pair_levels(p0, p1, m);
            b[1] = pair_levels(p2, p3, m);
        }
        if (i < w) {
            *ow = pair565(src[0], src[1], m);
            *b = pair_levels(src[0], src[1], m);
        }
        return;
    }
    for (; i < w; i += 2, src += 2, o += 4, ++b) {
        store32(o, pair565(src[0], src[1], m));
        *b = pair_levels(src[0], src[1], m);
    }
}

// The same mirrored: `o_end` and `b_end` are just past the last pair the
// row writes, which receives the first two pixels, swapped.
void render_row_mirrored(const uint32_t *src, uint8_t *o_end, uint8_t *b_end, int w)
{
    const pack_masks m = make_masks();
    int i = 0;
    if (word_aligned(o_end)) {
        auto *ow = static_cast<uint32_t *>(static_cast<void *>(o_end));
        for (; i + 4 <= w; i += 4, src += 4, ow -= 2, b_end -= 2) {
            const uint32_t p0 = src[0], p1 = src[1], p2 = src[2], p3 = src[3];
            ow[-1] = pair565(p1, p0, m);
            ow[-2] = pair565(p3, p2, m);
            b_end[-1] = pair_levels(p1, p0, m);
            b_end[-2] = pair_levels(p3, p2, m);
        }
        if (i < w) {
            ow[-1] = pair565(src[1], src[0], m);
            b_end[-1] = pair_levels(src[1], src[0], m);
        }
        return;
    }
    for (; i < w; i += 2, src += 2) {
        o_end -= 4;
        store32(o_end, pair565(src[1], src[0], m));
        *--b_end = pair_levels(src[1], src[0], m);
    }
}

} // namespace

void osdfb_render(uint32_t *pixels, linked_list_t *dirty_rects, int vflip, int hflip)
{
    if (!pixels || !dirty_rects || !dirty_rects->head)
        return;
    int W = 0, H = 0;
    auto *osd = static_cast<uint8_t *>(kt9_fb_current_frame(FB_OSD, &W, &H, nullptr));
    auto *blend = static_cast<uint8_t *>(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr));
    if (!osd || !blend)
        return;
    const size_t osd_stride = static_cast<size_t>(W) * 2;
    const size_t blend_stride = static_cast<size_t>(W) / 2;

    for (linked_node_t *node = dirty_rects->head; node; node = node->next) {
        const auto *r = static_cast<const rect_t *>(node->data);
        if (!r)
            continue;
        int x = r->orig.x, y = r->orig.y, w = r->size.w, h = r->size.h;
        if (x < 0) {
            w += x;
            x = 0;
        }
        if (y < 0) {
            h += y;
            y = 0;
        }
        if (x & 1) {
            x -= 1;
            w += 1;
        }
        if (w & 1)
            w += 1;
        if (x >= W || y >= H)
            continue;
        w = std::min(w, W - x);
        h = std::min(h, H - y);
        // Only an odd screen width leaves an odd width here; the last
        // single column would make the pair store run past the row.
        w &= ~1;
        if (w <= 0 || h <= 0)
            continue;

        for (int row = y; row < y + h; ++row) {
            const uint32_t *src = pixels + static_cast<size_t>(row) * W + x;
            int dst_row = vflip ? H - 1 - row : row;
            uint8_t *osd_row = osd + static_cast<size_t>(dst_row) * osd_stride;
            uint8_t *blend_row = blend + static_cast<size_t>(dst_row) * blend_stride;
            if (!hflip)
                render_row(src, osd_row + static_cast<size_t>(x) * 2, blend_row + x / 2, w);
            else
                render_row_mirrored(src, osd_row + static_cast<size_t>(W - x) * 2, blend_row + (W - 1 - x) / 2 + 1, w);
        }
    }
}

int osdfb_get_size(rect_size_t *size) { return kt9_fb_get_size(FB_OSD, size); }

int osdfb_wait_vsync(void) { return kt9_fb_wait_vsync(FB_OSD); }
