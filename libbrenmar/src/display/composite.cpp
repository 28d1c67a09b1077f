#include "brenmar/display/composite.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

inline uint32_t alpha(uint32_t p) { return p >> 24; }

// The unit has no divide instruction: a division is a library call of some
// forty steps, several per pixel. These forms give the quotient exactly
// over the ranges the blends use, so every result stays as it was.

// x / 255 for x <= 65535: every product of two channels.
inline uint32_t div255(uint32_t x) { return (x * 0x8081u) >> 23; }

constexpr uint32_t kLow = 0x00ff00ffu;

// div255 of two products at once, one in each 16-bit half (each <= 65025).
inline uint32_t div255_pair(uint32_t x) { return ((x + (x >> 8 & kLow) + 0x00010001u) >> 8) & kLow; }

// Each 16-bit half (<= 510) limited to 255.
inline uint32_t clamp_pair(uint32_t x)
{
    const uint32_t over = x >> 8 & 0x00010001u;
    return (x | ((over << 8) - over)) & kLow;
}

// x / d for 1 <= d <= 255 and x < 2^17 (a colour times 255 over an alpha),
// by a multiplication with the rounded-up reciprocal.
constexpr std::array<uint32_t, 256> kReciprocal = [] {
    std::array<uint32_t, 256> r{};
    for (uint32_t d = 1; d < 256; ++d)
        r[d] = static_cast<uint32_t>(((uint64_t{1} << 31) + d - 1) / d);
    return r;
}();
inline uint32_t div_alpha(uint32_t x, uint32_t d)
{
    return static_cast<uint32_t>((uint64_t{x} * kReciprocal[d]) >> 31);
}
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
        c[i] = div_alpha(chan(src, kShifts[i]) * 255, sa);
    return pack(sa, c[0], c[1], c[2]);
}

// Blend of a source with alpha sa and channels sc (already scaled by the
// alpha factor where one applies) over dst with da > 0.
inline uint32_t blend_over(uint32_t dst, uint32_t src, uint32_t sa, const uint32_t sc[3], comp_type type)
{
    const uint32_t da = alpha(dst);
    const uint32_t k = 255 - sa;
    const uint32_t oa = sa + div255(da * k);
    if (oa == 0)
        return 0;
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = chan(dst, kShifts[i]);
        switch (type) {
        case COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT: c[i] = sc[i] + div255(k * dc); break;
        case COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT:
            c[i] = div_alpha((sc[i] + div255(k * div255(da * dc))) * 255, oa);
            break;
        default: c[i] = div_alpha((div255(sa * chan(src, kShifts[i])) + div255(k * div255(da * dc))) * 255, oa); break;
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
    const uint32_t sa2 = div255(f * sa);
    if (sa2 == 0)
        return dst;
    uint32_t sc[3];
    for (int i = 0; i < 3; ++i)
        sc[i] = div255(f * chan(src, kShifts[i]));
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

// The blend of a pixel that is not opaque, kept out of the loop that
// handles opaque ones, so that it keeps its constants in registers.
[[gnu::noinline]] uint32_t blend_apart(uint32_t dst, uint32_t src, comp_type type) { return blend(dst, src, type); }

// A source of weight sa with the colour sc (red and blue in the halves of
// sc_rb, green in sc_g) over an opaque pixel. What blend_over gives then,
// for every kind of premultiplication: the result is opaque (sa + 255 *
// (255 - sa) / 255) and each channel is sc + (255 - sa) * dc / 255. Most of
// what is drawn lands on opaque pixels, so this is the common case.
inline uint32_t over_opaque(uint32_t dst, uint32_t sa, uint32_t sc_rb, uint32_t sc_g)
{
    const uint32_t k = 255 - sa;
    const uint32_t rb = clamp_pair(sc_rb + div255_pair((dst & kLow) * k));
    const uint32_t g = std::min(sc_g + div255((dst >> 8 & 0xff) * k), 255u);
    return 0xff000000u | rb | g << 8;
}

// One row of a blend at the alpha factor f (1 to 255; Full when 255).
// Straight: the source is not premultiplied, so its colour is weighted by
// its alpha here.
template <bool Full, bool Straight> void blend_row(uint32_t *d, const uint32_t *s, int w, uint32_t f, comp_type type)
{
    for (int x = 0; x < w; ++x) {
        const uint32_t p = s[x];
        uint32_t sa = alpha(p);
        if (Full && sa == 255) {
            d[x] = p;
            continue;
        }
        if (sa == 0) {
            // A clear pixel leaves the destination as it is at any factor,
            // and most of an OSD layer is clear: where a clear pixel starts
            // an aligned block of eight clear ones, the block is passed over
            // at once, without reading the destination.
            if ((x & 7) == 0 && x + 8 <= w &&
                alpha(s[x + 1] | s[x + 2] | s[x + 3] | s[x + 4] | s[x + 5] | s[x + 6] | s[x + 7]) == 0)
                x += 7;
            continue;
        }
        const uint32_t dst = d[x];
        if (alpha(dst) != 255) {
            d[x] = blend_factor(dst, p, static_cast<int>(f), type);
            continue;
        }
        uint32_t sc_rb = p & kLow, sc_g = p >> 8 & 0xff;
        if (!Full) {
            // The factor scales alpha and green in one step, red and blue
            // in another.
            const uint32_t ag = div255_pair((p >> 8 & kLow) * f);
            sa = ag >> 16;
            if (sa == 0)
                continue;
            sc_rb = div255_pair(sc_rb * f);
            sc_g = ag & 0xff;
        }
        if (Straight) {
            sc_rb = div255_pair((p & kLow) * sa);
            sc_g = div255((p >> 8 & 0xff) * sa);
        }
        d[x] = over_opaque(dst, sa, sc_rb, sc_g);
    }
}

// One row of a colour layer (premultiplied `src`) that comp_color blends:
// over an opaque pixel the result is `opaque_src` plus each channel's
// weighted value. The table comes in as a pointer so that it stays in a
// register instead of being addressed from the stack for every look-up.
[[gnu::noinline]] void layer_row(uint32_t *d, int w, const uint8_t *weighted, uint32_t opaque_src, uint32_t src,
                                 comp_type type)
{
    const uintptr_t red_base = reinterpret_cast<uintptr_t>(weighted) - 0xff00u;
    for (uint32_t *const end = d + w; d != end; ++d) {
        const uint32_t under = *d;
        if (under < 0xff000000u) {
            *d = blend_apart(under, src, type);
            continue;
        }
        // The alpha byte is 255 here, so under >> 16 is 0xff00 plus red:
        // the unit takes it straight into the address.
        const uint32_t r = *reinterpret_cast<const uint8_t *>(red_base + (under >> 16)),
                       g = weighted[under << 16 >> 24], b = weighted[under & 0xff];
        *d = opaque_src + b + (g << 8) + (r << 16);
    }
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
    return pack(a, div255(a * chan(pixel, 16)), div255(a * chan(pixel, 8)), div255(a * chan(pixel, 0)));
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
    const uint32_t a = div255(f * alpha(color));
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
        const uint32_t sa = alpha(src);
        // Over an opaque pixel each channel becomes sc + (255 - sa) * dc /
        // 255 (as in over_opaque). A premultiplied colour never exceeds its
        // alpha, so no sum passes 255: the three add as one word, after a
        // table look-up of each weighted channel.
        std::array<uint8_t, 256> weighted;
        for (uint32_t c = 0; c < 256; ++c)
            weighted[c] = static_cast<uint8_t>(div255((255 - sa) * c));
        const uint32_t opaque_src = 0xff000000u | (src & 0x00ffffffu);
        for (int y = dsty; sa != 0 && y < dsty + dsth; ++y)
            layer_row(comp_surface_row(dst, y) + dstx, dstw, weighted.data(), opaque_src, src, type);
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
        if (!stomp) {
            // blend_over weights the colour by the alpha for every other type.
            const bool straight = type != COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT &&
                                  type != COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT;
            if (f == 0)
                continue;
            if (f == 255)
                (straight ? blend_row<true, true> : blend_row<true, false>)(d, s, w, f, type);
            else
                (straight ? blend_row<false, true> : blend_row<false, false>)(d, s, w, f, type);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const uint32_t p = s[x];
            const uint32_t sa = alpha(p);
            switch (type) {
            case COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT:
                d[x] = pack(div255(f * sa), div255(f * chan(p, 16)), div255(f * chan(p, 8)), div255(f * chan(p, 0)));
                break;
            case COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT:
                if (sa == 255)
                    d[x] = (p & 0x00ffffffu) | f << 24;
                else if (sa != 0)
                    d[x] = (unpremultiply(p, sa) & 0x00ffffffu) | div255(f * sa) << 24;
                break;
            default: d[x] = (p & 0x00ffffffu) | div255(f * sa) << 24; break;
            }
        }
    }
    SDL_UnlockSurface(dst);
    SDL_UnlockSurface(src);
}
