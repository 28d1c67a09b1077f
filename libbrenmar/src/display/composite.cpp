#include "brenmar/display/composite.h"

#include <algorithm>
#include <cstring>

namespace
{

inline uint32_t alpha(uint32_t p) { return p >> 24; }
inline uint32_t chan(uint32_t p, int shift) { return (p >> shift) & 0xff; }

// Well-formed inputs keep every channel within 0-255; a malformed one (a
// premultiplied colour above its alpha) must not spill into its neighbour.
inline uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return std::min(a, 255u) << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}

constexpr int kShifts[3] = {16, 8, 0};

// (sa, sc * 255 / sa): a premultiplied pixel made straight.
inline uint32_t unpremultiply(uint32_t src, uint32_t sa)
{
    uint32_t c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = chan(src, kShifts[i]) * 255 / sa;
    return pack(sa, c[0], c[1], c[2]);
}

// Blend of a source with alpha sa and channels sc (already scaled by the
// alpha factor where one applies) over dst with da > 0.
inline uint32_t blend_over(uint32_t dst, uint32_t src, uint32_t sa, const uint32_t sc[3], comp_type type)
{
    const uint32_t da = alpha(dst);
    const uint32_t k = 255 - sa;
    const uint32_t oa = sa + da * k / 255;
    if (oa == 0)
        return 0;
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = chan(dst, kShifts[i]);
        switch (type) {
        case COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT: c[i] = sc[i] + k * dc / 255; break;
        case COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT:
            c[i] = (sc[i] + k * (da * dc / 255) / 255) * 255 / oa;
            break;
        default: c[i] = (sa * chan(src, kShifts[i]) / 255 + k * (da * dc / 255) / 255) * 255 / oa; break;
        }
    }
    return pack(oa, c[0], c[1], c[2]);
}

inline uint32_t blend(uint32_t dst, uint32_t src, comp_type type)
{
    const uint32_t sa = alpha(src);
    if (sa == 255)
        return src;
    if (sa == 0)
        return dst;
    if (alpha(dst) == 0)
        return type == COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT ? unpremultiply(src, sa) : src;
    const uint32_t sc[3] = {chan(src, 16), chan(src, 8), chan(src, 0)};
    return blend_over(dst, src, sa, sc, type);
}

inline uint32_t blend_factor(uint32_t dst, uint32_t src, int alpha_factor, comp_type type)
{
    if (alpha_factor >= 255)
        return blend(dst, src, type);
    if (alpha_factor <= 0)
        return dst;
    const auto f = static_cast<uint32_t>(alpha_factor);
    const uint32_t sa = alpha(src);
    const uint32_t sa2 = f * sa / 255;
    if (sa2 == 0)
        return dst;
    uint32_t sc[3];
    for (int i = 0; i < 3; ++i)
        sc[i] = f * chan(src, kShifts[i]) / 255;
    if (alpha(dst) == 0) {
        switch (type) {
        case COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT: return pack(sa2, sc[0], sc[1], sc[2]);
        case COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT: return (unpremultiply(src, sa) & 0x00ffffffu) | sa2 << 24;
        default: return (src & 0x00ffffffu) | sa2 << 24;
        }
    }
    // A straight source keeps its full colour; its weight is the scaled
    // alpha.
    return blend_over(dst, src, sa2, sc, type);
}

// Narrows [x, x + w) to [0, limit); false when nothing is left.
bool clip(int &x, int &w, int limit)
{
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (x >= limit)
        return false;
    w = std::min(w, limit - x);
    return w > 0;
}

// Moves `lead` up to 0 when negative, `other` by as much, and shortens
// `len` by the overhang.
void overhang(int &lead, int &other, int &len)
{
    if (lead < 0) {
        other -= lead;
        len += lead;
        lead = 0;
    }
}

bool usable(const SDL_Surface *s) { return s && s->format && s->format->BytesPerPixel == 4; }

} // namespace

uint32_t comp_premultiply_pix(uint32_t pixel)
{
    const uint32_t a = alpha(pixel);
    if (a == 255)
        return pixel;
    if (a == 0)
        return 0;
    return pack(a, a * chan(pixel, 16) / 255, a * chan(pixel, 8) / 255, a * chan(pixel, 0) / 255);
}

uint32_t comp_blend_pix(uint32_t dst, uint32_t src, comp_type type) { return blend(dst, src, type); }

uint32_t comp_blend_pix_with_alpha_factor(uint32_t dst, uint32_t src, int alpha_factor, comp_type type)
{
    return blend_factor(dst, src, alpha_factor, type);
}

void comp_color(uint32_t color, SDL_Surface *dst, int dstx, int dsty, int dstw, int dsth, int alpha_factor, int stomp,
                int premult_dst)
{
    if (!usable(dst) || !clip(dstx, dstw, dst->w) || !clip(dsty, dsth, dst->h))
        return;
    const auto f = static_cast<uint32_t>(std::clamp(alpha_factor, 0, 255));
    const uint32_t a = f * alpha(color) / 255;
    const uint32_t p = (color & 0x00ffffffu) | a << 24;
    if (SDL_LockSurface(dst) != 0)
        return;
    if (a == 255 || stomp) {
        const uint32_t fill = premult_dst && a != 255 ? comp_premultiply_pix(p) : p;
        for (int y = dsty; y < dsty + dsth; ++y)
            std::fill_n(comp_surface_row(dst, y) + dstx, dstw, fill);
    } else {
        const uint32_t src = comp_premultiply_pix(p);
        const comp_type type =
            premult_dst ? COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT : COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT;
        for (int y = dsty; y < dsty + dsth; ++y) {
            uint32_t *d = comp_surface_row(dst, y) + dstx;
            for (int x = 0; x < dstw; ++x)
                d[x] = blend(d[x], src, type);
        }
    }
    SDL_UnlockSurface(dst);
}

void comp_surface(SDL_Surface *src, SDL_Surface *dst, int dstx, int dsty, int srcx, int srcy, int srcw, int srch,
                  int alpha_factor, int stomp, comp_type type)
{
    if (!usable(src) || !usable(dst))
        return;
    // An overhang on either side moves both rectangles together.
    overhang(dstx, srcx, srcw);
    overhang(dsty, srcy, srch);
    overhang(srcx, dstx, srcw);
    overhang(srcy, dsty, srch);
    if (dstx >= dst->w || dsty >= dst->h || srcx >= src->w || srcy >= src->h)
        return;
    const int w = std::min({srcw, src->w - srcx, dst->w - dstx});
    const int h = std::min({srch, src->h - srcy, dst->h - dsty});
    if (w <= 0 || h <= 0)
        return;
    const auto f = static_cast<uint32_t>(std::clamp(alpha_factor, 0, 255));
    if (SDL_LockSurface(src) != 0)
        return;
    if (SDL_LockSurface(dst) != 0) {
        SDL_UnlockSurface(src);
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint32_t *s = comp_surface_row(src, srcy + y) + srcx;
        uint32_t *d = comp_surface_row(dst, dsty + y) + dstx;
        if (stomp && f == 255 && type != COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT) {
            std::memmove(d, s, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s[x];
            if (!stomp) {
                d[x] = blend_factor(d[x], p, static_cast<int>(f), type);
                continue;
            }
            const uint32_t sa = alpha(p);
            switch (type) {
            case COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT:
                d[x] = pack(f * sa / 255, f * chan(p, 16) / 255, f * chan(p, 8) / 255, f * chan(p, 0) / 255);
                break;
            case COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT:
                if (sa == 255)
                    d[x] = (p & 0x00ffffffu) | f << 24;
                else if (sa != 0)
                    d[x] = (unpremultiply(p, sa) & 0x00ffffffu) | (f * sa / 255) << 24;
                break;
            default: d[x] = (p & 0x00ffffffu) | (f * sa / 255) << 24; break;
            }
        }
    }
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
}
