#include "brenmar/display/imgconv.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "brenmar/base/in_register.h"

namespace
{

struct rgb {
    int r, g, b;
};

// Every channel the conversions below compute before limiting it lies in
// [kClampLow, kClampHigh] (the extremes are asserted below). A table look-up
// limits it in one load on the unit, which has no saturating instruction.
constexpr int kClampLow = -320, kClampHigh = 575;
constexpr auto kClamp = [] {
    std::array<uint8_t, kClampHigh - kClampLow + 1> t{};
    for (int v = kClampLow; v <= kClampHigh; ++v)
        t[static_cast<size_t>(v - kClampLow)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    return t;
}();
constexpr bool in_clamp_range(int lowest, int highest)
{
    return lowest >> 8 >= kClampLow && highest >> 8 <= kClampHigh;
}
// Full range: Y in 0-255, U and V in -128-127.
static_assert(in_clamp_range(128 - 359 * 128, 255 * 256 + 128 + 359 * 127));
static_assert(in_clamp_range(128 - (88 + 183) * 127, 255 * 256 + 128 + (88 + 183) * 128));
static_assert(in_clamp_range(128 - 454 * 128, 255 * 256 + 128 + 454 * 127));
// Studio range: 298 * (Y - 16) from -4768 to 71222.
static_assert(in_clamp_range(-4768 + 128 - 459 * 128, 71222 + 128 + 459 * 127));
static_assert(in_clamp_range(-4768 + 128 - (55 + 136) * 127, 71222 + 128 + (55 + 136) * 128));
static_assert(in_clamp_range(-4768 + 128 - 541 * 128, 71222 + 128 + 541 * 127));
static_assert(in_clamp_range(-4768 + 128 - 409 * 128, 71222 + 128 + 409 * 127));
static_assert(in_clamp_range(-4768 + 128 - (100 + 208) * 127, 71222 + 128 + (100 + 208) * 128));
static_assert(in_clamp_range(-4768 + 128 - 516 * 128, 71222 + 128 + 516 * 127));

inline int clamp8(int v) { return kClamp[static_cast<size_t>(v - kClampLow)]; }

inline uint32_t load(const uint8_t *p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void store(uint8_t *p, uint32_t w) { std::memcpy(p, &w, 4); }

inline rgb studio601_to_rgb(int y, int u, int v)
{
    const int l = 298 * (y - 16);
    return {clamp8((l + 409 * v + 128) >> 8), clamp8((l - 100 * u - 208 * v + 128) >> 8),
            clamp8((l + 516 * u + 128) >> 8)};
}

inline uint32_t pack(int u, int y0, int v, int y1)
{
    return static_cast<uint32_t>(u) | static_cast<uint32_t>(y0) << 8 | static_cast<uint32_t>(v) << 16 |
           static_cast<uint32_t>(y1) << 24;
}

size_t words(int w, int h) { return w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) / 2 : 0; }

// Applies `convert` (U', Y0, V', Y1 -> word) to every word of a picture.
template <typename F> [[gnu::always_inline]] inline uint32_t convert_word(uint32_t word, F convert)
{
    const int u = static_cast<int>(word & 0xff) - 128;
    const int y0 = static_cast<int>((word >> 8) & 0xff);
    const int v = static_cast<int>((word >> 16) & 0xff) - 128;
    const int y1 = static_cast<int>(word >> 24);
    return convert(u, y0, v, y1);
}

// Applies `convert` (word -> word) to every word of a picture.
template <typename F> void each_word(const uint8_t *in, int w, int h, uint8_t *out, F convert)
{
    const size_t n = words(w, h);
    if ((reinterpret_cast<uintptr_t>(in) | reinterpret_cast<uintptr_t>(out)) % 4 == 0) {
        // Frames are word-aligned; the unit loads and stores them whole.
        const auto *src = static_cast<const uint32_t *>(static_cast<const void *>(in));
        auto *dst = static_cast<uint32_t *>(static_cast<void *>(out));
        for (size_t i = 0; i < n; ++i)
            dst[i] = convert(src[i]);
        return;
    }
    for (size_t i = 0; i < n; ++i, in += 4, out += 4)
        store(out, convert(load(in)));
}

// Full range BT.601 to studio BT.709. Each channel of the first step is
// clamp((256 * y + 128 + k) >> 8) with k from the chroma alone; 256 * y
// being a multiple of 256, that is clamp(y + ((128 + k) >> 8)) exactly, so
// the chroma picks a place in a clamp table and both lumas index it.
// Per chroma value: the place of the channel it alone decides (blue for U,
// red for V) and its share of green's 128 + k, the V side also carrying
// where green's table lies from the start of these tables, in 256ths. The
// loop then reaches everything from one base address.
struct chroma_place {
    const uint8_t *place;
    int32_t green;
};
struct chroma_places {
    chroma_place u, v;
};
struct tables_709 {
    chroma_places by_value[256];
    uint8_t clamp[kClamp.size()];
};
constexpr tables_709 make_tables_709(const tables_709 *self)
{
    tables_709 t{};
    for (size_t i = 0; i < kClamp.size(); ++i)
        t.clamp[i] = kClamp[i];
    const uint8_t *zero = self->clamp - kClampLow;
    const int green_zero = static_cast<int>(offsetof(tables_709, clamp)) - kClampLow;
    for (int c = 0; c < 256; ++c) {
        t.by_value[c].u = {zero + ((128 + 454 * (c - 128)) >> 8), -88 * (c - 128)};
        t.by_value[c].v = {zero + ((128 + 359 * (c - 128)) >> 8), 128 - 183 * (c - 128) + 256 * green_zero};
    }
    return t;
}
extern const tables_709 kTables709;
constexpr tables_709 kTables709 = make_tables_709(&kTables709);

// The multipliers of the conversion to studio BT.709, in registers (see
// in_register.h).
struct weights_709 {
    // Of U (low half) and V (high half) for each channel, and 128 + (128 <<
    // 8) in each half for the rounding and the offset of 128: the two sums
    // of a pixel come out of one product per channel. Each half stays
    // within 4081 to 61456, so neither borrows from the other.
    uint32_t uv_red, uv_green, uv_blue, uv_round;
    // Of the lumas, and 128 + (16 << 8) in each half (each sum of a half
    // stays below 60325).
    uint32_t y_red, y_green, y_round;
    // Both kinds of sum hold their results in bytes 1 and 3.
    uint32_t bytes_1_3;
};

inline weights_709 make_weights_709()
{
    return {in_register((112u << 16) - 26u),
            in_register(0u - (102u << 16) - 87u),
            in_register(112u - (10u << 16)),
            in_register(0x80808080u),
            in_register(47),
            in_register(157),
            in_register(0x10801080u),
            in_register(0xff00ff00u)};
}

inline uint32_t jpeg_to_709_word(uint32_t w, const weights_709 &k)
{
    const chroma_place cu = kTables709.by_value[w & 0xff].u, cv = kTables709.by_value[w << 8 >> 24].v;
    const auto *base = static_cast<const uint8_t *>(static_cast<const void *>(&kTables709));
    const uint8_t *red = cv.place, *blue = cu.place, *green = base + ((cu.green + cv.green) >> 8);
    const uint32_t y0 = w << 16 >> 24, y1 = w >> 24;
    const uint32_t r0 = red[y0], g0 = green[y0], b0 = blue[y0];
    const uint32_t uv_sums = r0 * k.uv_red + g0 * k.uv_green + b0 * k.uv_blue + k.uv_round;
    // The first pixel's channels in the low halves, the second's above:
    // both lumas at once.
    const uint32_t r = r0 | static_cast<uint32_t>(red[y1]) << 16, g = g0 | static_cast<uint32_t>(green[y1]) << 16,
                   b = b0 | static_cast<uint32_t>(blue[y1]) << 16;
    const uint32_t lumas = r * k.y_red + g * k.y_green + b * 16 + k.y_round;
    // U has a floor of 16, and is at least 15 (the extremes of its sum):
    // only 15 needs raising.
    return ((lumas & k.bytes_1_3) | (uv_sums & k.bytes_1_3) >> 8) + ((uv_sums & 0xf000) == 0);
}

// Studio BT.709 to full range BT.601, the range and matrix of JPEG files.
// Each channel of the first step is clamp((298 * (y - 16) + k + 128) >> 8)
// with k from the chroma alone: per chroma value a table holds the part of
// k it adds (U: blue's and its share of green's, V: red's and the rest of
// green's), with 128 - 298 * 16 folded in, so that a channel costs an add
// and a clamp-table load that shifts its own index.
struct chroma_terms {
    int32_t own;   // of blue for U, of red for V
    int32_t green; // this chroma's share of green's
};
struct tables_601 {
    chroma_terms by_u[256], by_v[256];
};
constexpr tables_601 kTables601 = [] {
    tables_601 t{};
    for (int c = 0; c < 256; ++c) {
        t.by_u[c] = {541 * (c - 128) + 128 - 298 * 16, -55 * (c - 128)};
        t.by_v[c] = {459 * (c - 128) + 128 - 298 * 16, -136 * (c - 128) + 128 - 298 * 16};
    }
    return t;
}();

// The multipliers of the second step, in registers (see in_register.h).
struct weights_601 {
    uint32_t studio_y;       // 298
    uint32_t y_red, y_green; // 77, 150 (blue's 29 is a shift and two adds)
    uint32_t y_round;        // 128 in each half: both lumas come out of one sum
    // Of U (low half) and V (high half) for each channel, and the rounding
    // with 127 * 256 in each half: the two sums of the first pixel come out
    // of one product per channel. Each half's sum then lies in 0 to 65280,
    // so the low half neither borrows from the high one nor carries into
    // it, and is U or V less one, in 256ths.
    uint32_t uv_red, uv_green, uv_blue, uv_round;
    // Value 0 of the clamp table: a channel's load shifts its own index.
    const uint8_t *zero;
};

inline weights_601 make_weights_601()
{
    const uint8_t *zero = kClamp.data() - kClampLow;
#ifdef __arm__
    asm("" : "+r"(zero));
#endif
    constexpr uint32_t half_round = 128 + 127 * 256;
    return {in_register(298),
            in_register(77),
            in_register(150),
            in_register(0x00800080u),
            in_register((128u << 16) - 43u),
            in_register(0u - (107u << 16) - 85u),
            in_register(128u - (21u << 16)),
            in_register(half_round | half_round << 16),
            zero};
}

[[gnu::always_inline]] inline uint32_t studio709_to_jpeg_word(uint32_t w, const weights_601 &k)
{
    const chroma_terms cu = kTables601.by_u[w & 0xff], cv = kTables601.by_v[w << 8 >> 24];
    const uint8_t *zero = k.zero;
    const int kg = cu.green + cv.green;
    const int l0 = static_cast<int>(k.studio_y * (w << 16 >> 24)), l1 = static_cast<int>(k.studio_y * (w >> 24));
    const uint32_t r0 = zero[(l0 + cv.own) >> 8], g0 = zero[(l0 + kg) >> 8], b0 = zero[(l0 + cu.own) >> 8];
    const uint32_t uv = r0 * k.uv_red + g0 * k.uv_green + b0 * k.uv_blue + k.uv_round;
    // The second pixel's channels beside the first's: both lumas from one
    // sum, each below 65536 in its half.
    const uint32_t r = r0 | static_cast<uint32_t>(zero[(l1 + cv.own) >> 8]) << 16;
    const uint32_t g = g0 | static_cast<uint32_t>(zero[(l1 + kg) >> 8]) << 16;
    const uint32_t b = b0 | static_cast<uint32_t>(zero[(l1 + cu.own) >> 8]) << 16;
    const uint32_t lumas = r * k.y_red + g * k.y_green + b * 29 + k.y_round;
    // U and V are one above what their halves hold, limited to 255: the
    // clamp table one place on does both.
    const uint8_t *one_more = zero + 1;
    const uint32_t u = one_more[uv >> 8 & 0xff], v = one_more[uv >> 24];
    return u | (lumas & 0xff00ff00u) | v << 16;
}

#if defined(__arm__) && !defined(__thumb__)
// The same conversion on the unit, as a hand-scheduled loop (below): the
// compiler's version needs more constants than the ARM has registers and
// reloads them one by one. Here the channel indices come from two tables
// around one base (the U terms below it, read downwards, the V terms
// above), scaled by 256 so that both lumas' products join them in one add,
// and the constants come back from the stack a block at a time. Frames off
// a word boundary, and other targets, take the portable loop.
struct chroma_pair {
    int32_t own, green;
};
struct tables_601_arm {
    chroma_pair by_u_reversed[256]; // U = 255 - index: blue's term, U's share of green's
    chroma_pair by_v[256];          // red's term, V's share of green's
};
// Every term in 65536ths of a clamp index, with the rounding and the
// studio offset folded in: (298 * y * 256 + term) >> 16 is the channel's
// place from `clamp_one_more`, whose place i holds the clamp of i + 1
// (hence the 256 taken off).
constexpr tables_601_arm kTables601Arm = [] {
    tables_601_arm t{};
    constexpr int base = 128 - 298 * 16 - 256;
    for (int c = 0; c < 256; ++c) {
        t.by_u_reversed[255 - c] = {256 * (541 * (c - 128) + base), 256 * (-55 * (c - 128))};
        t.by_v[c] = {256 * (459 * (c - 128) + base), 256 * (-136 * (c - 128) + base)};
    }
    return t;
}();

// What the loop loads: the first nine words in this order (it copies them
// to its stack), then its two bases.
struct setup_601_arm {
    uint32_t uv_red, uv_green, uv_blue, uv_round;
    uint32_t y_red, y_green, y_blue, y_round;
    uint32_t studio_y;
    const chroma_pair *chroma;     // kTables601Arm.by_v
    const uint8_t *clamp_one_more; // place x holds min(x + 1, 255) for x in 0-255
};
static_assert(offsetof(setup_601_arm, chroma) == 36 && offsetof(setup_601_arm, clamp_one_more) == 40);

extern "C" void imgconv_studio709_to_jpeg_words_arm(const uint32_t *src, uint32_t *dst, size_t words,
                                                    const setup_601_arm *setup);

// r0 source, r1 destination, r2 words (at least one), r3 the setup.
// In the loop: r2 the chroma tables, r3 the clamp table; the stack holds
// the nine constants and the end of the source. 46 instructions a word.
asm(R"(
    .pushsection .text
    .p2align 2
    .global imgconv_studio709_to_jpeg_words_arm
    .hidden imgconv_studio709_to_jpeg_words_arm
    .type imgconv_studio709_to_jpeg_words_arm, %function
imgconv_studio709_to_jpeg_words_arm:
    push  {r4-r11, lr}
    add   r2, r0, r2, lsl #2
    push  {r2}
    ldm   r3, {r4-r12}
    push  {r4-r12}
    mov   r8, r12
    ldr   r2, [r3, #36]
    ldr   r3, [r3, #40]
1:
    ldr   r4, [r0], #4
    and   r5, r4, #0xff
    sub   r5, r2, r5, lsl #3
    ldmdb r5, {r5, r6}              @ U: blue's term, green's share
    and   r7, r4, #0xff0000
    add   r7, r2, r7, lsr #13
    ldmia r7, {r7, r9}              @ V: red's term, green's share
    add   r6, r6, r9
    and   r9, r4, #0xff00
    mul   r10, r9, r8               @ first luma, times 256
    lsr   r4, r4, #24
    mul   r9, r4, r8                @ second luma
    add   r4, r10, r7
    ldrb  r11, [r3, r4, asr #16]    @ first pixel's red,
    add   r4, r10, r6
    ldrb  r12, [r3, r4, asr #16]    @ green,
    add   r4, r10, r5
    ldrb  lr, [r3, r4, asr #16]     @ blue
    add   r4, r7, r9, lsl #8
    ldrb  r7, [r3, r4, asr #16]     @ second pixel's
    add   r4, r6, r9, lsl #8
    ldrb  r6, [r3, r4, asr #16]
    add   r4, r5, r9, lsl #8
    ldrb  r5, [r3, r4, asr #16]
    ldm   sp, {r4, r8, r9, r10}     @ U and V weights, rounding
    mla   r10, r11, r4, r10
    mla   r10, r12, r8, r10
    mla   r10, lr, r9, r10          @ U - 1 in byte 1, V - 1 in byte 3
    orr   r11, r11, r7, lsl #16
    orr   r12, r12, r6, lsl #16
    orr   lr, lr, r5, lsl #16
    add   r4, sp, #16
    ldm   r4, {r4-r9}               @ luma weights, rounding, 298, end
    mla   r7, r11, r4, r7
    mla   r7, r12, r5, r7
    mla   r7, lr, r6, r7            @ the lumas in bytes 1 and 3
    and   r4, r10, #0xff00
    ldrb  r4, [r3, r4, lsr #8]
    ldrb  r5, [r3, r10, lsr #24]
    bic   r7, r7, #0xff
    bic   r7, r7, #0xff0000
    orr   r7, r7, r4
    orr   r7, r7, r5, lsl #16
    str   r7, [r1], #4
    cmp   r0, r9
    bne   1b
    add   sp, sp, #40
    pop   {r4-r11, pc}
    .size imgconv_studio709_to_jpeg_words_arm, .-imgconv_studio709_to_jpeg_words_arm
    .popsection
)");
#endif

// Swaps the two lumas of a pair; the chroma bytes stay. The lumas move by a
// rotation, which the unit does inside the OR that joins the halves.
inline uint32_t mirror_pair(uint32_t w)
{
    const uint32_t chroma = w & 0x00ff00ffu;
    const uint32_t luma = w ^ chroma;
    return chroma | (luma >> 16 | luma << 16);
}

// One row mirrored word by word, four words per step so that the loop's
// own cost stays small beside the three operations of each word.
void mirror_row(const uint32_t *s, uint32_t *d, int w32)
{
    uint32_t *e = d + w32;
    int x = 0;
    for (; x + 4 <= w32; x += 4, s += 4, e -= 4) {
        const uint32_t a = s[0], b = s[1], c = s[2], f = s[3];
        e[-1] = mirror_pair(a);
        e[-2] = mirror_pair(b);
        e[-3] = mirror_pair(c);
        e[-4] = mirror_pair(f);
    }
    for (; x < w32; ++x)
        *--e = mirror_pair(*s++);
}

} // namespace

void imgconv_uyvy_jpeg_to_uyvy_rec709_studio(uint8_t *input, int w, int h, uint8_t *output)
{
    const weights_709 k = make_weights_709();
    each_word(
        input, w, h, output, [&k](uint32_t word) __attribute__((always_inline)) { return jpeg_to_709_word(word, k); });
}

void imgconv_uyvy_rec709_studio_to_uyvy_jpeg(uint8_t *input, int w, int h, uint8_t *output)
{
    const weights_601 k = make_weights_601();
#if defined(__arm__) && !defined(__thumb__)
    const size_t n = words(w, h);
    if (n > 0 && (reinterpret_cast<uintptr_t>(input) | reinterpret_cast<uintptr_t>(output)) % 4 == 0) {
        const setup_601_arm setup{k.uv_red, k.uv_green, k.uv_blue,  k.uv_round,         k.y_red,   k.y_green,
                                  29,       k.y_round,  k.studio_y, kTables601Arm.by_v, k.zero + 1};
        imgconv_studio709_to_jpeg_words_arm(static_cast<const uint32_t *>(static_cast<const void *>(input)),
                                            static_cast<uint32_t *>(static_cast<void *>(output)), n, &setup);
        return;
    }
#endif
    each_word(
        input, w, h,
        output, [&k](uint32_t word) __attribute__((always_inline)) { return studio709_to_jpeg_word(word, k); });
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
    std::vector<uint32_t> copy;
    if (in < out + total && out < in + total) {
        copy.resize(total / 4);
        std::memcpy(copy.data(), in, total);
        in = static_cast<const uint8_t *>(static_cast<const void *>(copy.data()));
    }
    const bool aligned = (reinterpret_cast<uintptr_t>(in) | reinterpret_cast<uintptr_t>(out)) % 4 == 0;
    for (int i = 0; i < h; ++i) {
        const uint8_t *s = in + static_cast<size_t>(i) * row_bytes;
        uint8_t *d = out + static_cast<size_t>(vflip ? h - 1 - i : i) * row_bytes;
        if (!hflip) {
            std::memcpy(d, s, row_bytes);
        } else if (aligned) {
            mirror_row(static_cast<const uint32_t *>(static_cast<const void *>(s)),
                       static_cast<uint32_t *>(static_cast<void *>(d)), w32);
        } else {
            for (int x = 0; x < w32; ++x)
                store(d + static_cast<size_t>(w32 - 1 - x) * 4, mirror_pair(load(s + static_cast<size_t>(x) * 4)));
        }
    }
}
