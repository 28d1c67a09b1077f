#include "brenmar/display/imgconv.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

struct rgb {
    int r, g, b;
};

inline int clamp8(int v) { return std::clamp(v, 0, 255); }

inline uint32_t load(const uint8_t *p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void store(uint8_t *p, uint32_t w) { std::memcpy(p, &w, 4); }

inline rgb full601_to_rgb(int y, int u, int v)
{
    return {clamp8((256 * y + 128 + 359 * v) >> 8), clamp8((256 * y + 128 - 88 * u - 183 * v) >> 8),
            clamp8((256 * y + 128 + 454 * u) >> 8)};
}

inline rgb studio601_to_rgb(int y, int u, int v)
{
    const int l = 298 * (y - 16);
    return {clamp8((l + 409 * v + 128) >> 8), clamp8((l - 100 * u - 208 * v + 128) >> 8),
            clamp8((l + 516 * u + 128) >> 8)};
}

inline rgb studio709_to_rgb(int y, int u, int v)
{
    const int l = 298 * (y - 16);
    return {clamp8((l + 459 * v + 128) >> 8), clamp8((l - 55 * u - 136 * v + 128) >> 8),
            clamp8((l + 541 * u + 128) >> 8)};
}

inline int full601_y(const rgb &c) { return (77 * c.r + 150 * c.g + 29 * c.b + 128) >> 8; }
inline int full601_u(const rgb &c) { return std::min(((-43 * c.r - 85 * c.g + 128 * c.b + 128) >> 8) + 128, 255); }
inline int full601_v(const rgb &c) { return std::min(((128 * c.r - 107 * c.g - 21 * c.b + 128) >> 8) + 128, 255); }

inline int studio709_y(const rgb &c) { return ((47 * c.r + 157 * c.g + 16 * c.b + 128) >> 8) + 16; }
inline int studio709_u(const rgb &c) { return std::max(((-26 * c.r - 87 * c.g + 112 * c.b + 128) >> 8) + 128, 16); }
inline int studio709_v(const rgb &c) { return ((112 * c.r - 102 * c.g - 10 * c.b + 128) >> 8) + 128; }

inline uint32_t pack(int u, int y0, int v, int y1)
{
    return static_cast<uint32_t>(u) | static_cast<uint32_t>(y0) << 8 | static_cast<uint32_t>(v) << 16 |
           static_cast<uint32_t>(y1) << 24;
}

size_t words(int w, int h) { return w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) / 2 : 0; }

// Applies `convert` (U', Y0, V', Y1 -> word) to every word of a picture.
template <typename F> void each_word(const uint8_t *in, int w, int h, uint8_t *out, F convert)
{
    const size_t n = words(w, h);
    for (size_t i = 0; i < n; ++i, in += 4, out += 4) {
        const uint32_t word = load(in);
        const int u = static_cast<int>(word & 0xff) - 128;
        const int y0 = static_cast<int>((word >> 8) & 0xff);
        const int v = static_cast<int>((word >> 16) & 0xff) - 128;
        const int y1 = static_cast<int>(word >> 24);
        store(out, convert(u, y0, v, y1));
    }
}

inline uint32_t mirror_pair(uint32_t w) { return (w & 0x00ff00ffu) | (w >> 16 & 0xff00u) | (w & 0xff00u) << 16; }

} // namespace

void imgconv_uyvy_jpeg_to_uyvy_rec709_studio(uint8_t *input, int w, int h, uint8_t *output)
{
    each_word(input, w, h, output, [](int u, int y0, int v, int y1) {
        const rgb p0 = full601_to_rgb(y0, u, v);
        const rgb p1 = full601_to_rgb(y1, u, v);
        return pack(studio709_u(p0), studio709_y(p0), studio709_v(p0), studio709_y(p1));
    });
}

void imgconv_uyvy_rec709_studio_to_uyvy_jpeg(uint8_t *input, int w, int h, uint8_t *output)
{
    each_word(input, w, h, output, [](int u, int y0, int v, int y1) {
        const rgb p0 = studio709_to_rgb(y0, u, v);
        const rgb p1 = studio709_to_rgb(y1, u, v);
        return pack(full601_u(p0), full601_y(p0), full601_v(p0), full601_y(p1));
    });
}

void imgconv_uyvy_rec601_studio_to_rgb32_nonstudio_with_alpha(uint8_t *input, int w, int h, uint8_t *output,
                                                              uint8_t alpha)
{
    const size_t n = words(w, h);
    const uint32_t a = static_cast<uint32_t>(alpha) << 24;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t word = load(input + i * 4);
        const int u = static_cast<int>(word & 0xff) - 128;
        const int v = static_cast<int>((word >> 16) & 0xff) - 128;
        for (int k = 0; k < 2; ++k) {
            const int y = static_cast<int>((word >> (k ? 24 : 8)) & 0xff);
            const rgb c = studio601_to_rgb(y, u, v);
            store(output + (i * 2 + static_cast<size_t>(k)) * 4,
                  a | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b));
        }
    }
}

uint32_t imgconv_rgb_to_uyvy_rec709_studio_pix(int r, int g, int b)
{
    const int y = std::clamp(((47 * r + 157 * g + 16 * b) >> 8) + 16, 16, 235);
    const int u = std::clamp(((-26 * r - 87 * g + 112 * b) >> 8) + 128, 16, 240);
    const int v = std::clamp(((112 * r - 102 * g - 10 * b) >> 8) + 128, 16, 240);
    return pack(u, y, v, y);
}

void imgconv_uyvy_flip(void *dest, const void *src, int w32, int h, int hflip, int vflip)
{
    if (!dest || !src || w32 <= 0 || h <= 0)
        return;
    const size_t row_bytes = static_cast<size_t>(w32) * 4;
    const size_t total = row_bytes * static_cast<size_t>(h);
    if (!hflip && !vflip) {
        if (dest != src)
            std::memmove(dest, src, total);
        return;
    }
    const auto *in = static_cast<const uint8_t *>(src);
    auto *out = static_cast<uint8_t *>(dest);
    // A mirrored copy reads what it has already overwritten when the two
    // pictures overlap; read from a copy then.
    std::vector<uint8_t> copy;
    if (in < out + total && out < in + total) {
        copy.assign(in, in + total);
        in = copy.data();
    }
    for (int i = 0; i < h; ++i) {
        const uint8_t *s = in + static_cast<size_t>(i) * row_bytes;
        uint8_t *d = out + static_cast<size_t>(vflip ? h - 1 - i : i) * row_bytes;
        if (!hflip) {
            std::memcpy(d, s, row_bytes);
            continue;
        }
        for (int x = 0; x < w32; ++x)
            store(d + static_cast<size_t>(w32 - 1 - x) * 4, mirror_pair(load(s + static_cast<size_t>(x) * 4)));
    }
}
