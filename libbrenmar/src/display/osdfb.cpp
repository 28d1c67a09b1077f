#include "brenmar/display/osdfb.h"

#include <algorithm>
#include <cstring>

#include "brenmar/display/kt9_fb.h"

namespace
{

inline uint32_t rgb565(uint32_t p) { return ((p >> 8) & 0xf800) | ((p >> 5) & 0x07e0) | ((p >> 3) & 0x001f); }

// Opacity in eight levels: 0 transparent to 7 opaque.
inline uint8_t level(uint32_t p) { return static_cast<uint8_t>(p >> 29); }

inline void store32(uint8_t *dst, uint32_t v) { std::memcpy(dst, &v, sizeof(v)); }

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
            if (!hflip) {
                uint8_t *o = osd_row + static_cast<size_t>(x) * 2;
                uint8_t *b = blend_row + x / 2;
                for (int i = 0; i < w; i += 2, o += 4, ++b) {
                    uint32_t p0 = src[i], p1 = src[i + 1];
                    store32(o, rgb565(p0) | rgb565(p1) << 16);
                    *b = static_cast<uint8_t>(level(p0) << 4 | level(p1));
                }
            } else {
                for (int i = 0; i < w; i += 2) {
                    int c = x + i;
                    uint32_t p0 = src[i], p1 = src[i + 1];
                    store32(osd_row + static_cast<size_t>(W - 2 - c) * 2, rgb565(p1) | rgb565(p0) << 16);
                    blend_row[(W - 1 - c) / 2] = static_cast<uint8_t>(level(p1) << 4 | level(p0));
                }
            }
        }
    }
}

int osdfb_get_size(rect_size_t *size) { return kt9_fb_get_size(FB_OSD, size); }

int osdfb_wait_vsync(void) { return kt9_fb_wait_vsync(FB_OSD); }
