/*
 * Checks the pixel compositing routines on 32-bit ARGB SDL surfaces: premultiplying, blending one
 * pixel over another in three alpha conventions, scaling a source by an alpha factor, and filling
 * or copying clipped rectangles with or without stomping. Small hand-worked cases pin exact
 * values. A plain reference implementation with true divisions by 255 is then compared with every
 * result over sources of every alpha, edge destinations and layouts with odd widths and shifted
 * origins. Surfaces come from make_surface and are freed through surface_ptr, and pixel and
 * changed read them back by row.
 */
#include <SDL.h>
#include <algorithm>
#include <memory>
#include <vector>

#include "brenmar/display/composite.h"
#include "sim_fixture.h"

namespace
{

using surface_ptr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

surface_ptr make_surface(int w, int h, uint32_t fill)
{
    // The masks put alpha in the top byte, so each pixel reads as a uint32_t 0xAARRGGBB; like
    // pixel below, the fill treats the pixels as w*h contiguous words.
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000);
    auto *p = static_cast<uint32_t *>(s->pixels);
    std::fill(p, p + w * h, fill);
    return surface_ptr(s, SDL_FreeSurface);
}

uint32_t pixel(const surface_ptr &s, int x, int y) { return static_cast<uint32_t *>(s->pixels)[y * s->w + x]; }

// The columns of row `y` that no longer hold `background`.
std::vector<int> changed(const surface_ptr &s, int y, uint32_t background)
{
    std::vector<int> out;
    // Scans the whole row, so the result lists columns in increasing order and can be compared
    // with a vector directly.
    for (int x = 0; x < s->w; ++x)
        if (pixel(s, x, y) != background)
            out.push_back(x);
    return out;
}

// Names the three conventions by their enum names: premultiplied throughout, a premultiplied
// source over straight colour, and straight colour throughout.
constexpr auto T0 = COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT;
constexpr auto T1 = COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT;
constexpr auto T2 = COMP_TYPE_NONPMULT_SRC_NONPMULT_DST_NONPMULT_OUT;

TEST(composite_test, Premultiply)
{
    // Each channel becomes alpha*c/255, truncated: with alpha 0x40, 0x80 gives 0x20, 0x40 gives
    // 0x10 and 0x20 gives 0x08. Alpha 0 clears the whole pixel and alpha 0xff leaves it as it is.
    EXPECT_EQ(comp_premultiply_pix(0x00ffffff), 0u);
    EXPECT_EQ(comp_premultiply_pix(0x80ff0000), 0x80800000u);
    EXPECT_EQ(comp_premultiply_pix(0x80ffffff), 0x80808080u);
    EXPECT_EQ(comp_premultiply_pix(0x40804020), 0x40201008u);
    EXPECT_EQ(comp_premultiply_pix(0xff123456), 0xff123456u);
}

TEST(composite_test, BlendRules)
{
    // Half red over opaque blue in T0: alpha 128 + 255*127/255 = 255, red 0x80, blue 127*255/255 =
    // 0x7f. Over a half-transparent destination in T1, alpha is 128 + 128*127/255 = 0xbf and red
    // 128*255/191 = 0xaa.
    struct {
        uint32_t dst, src;
        comp_type type;
        uint32_t expected;
    } cases[] = {
        // Opaque and transparent sources skip the arithmetic.
        {0xff0000ff, 0xff112233, T0, 0xff112233},
        {0xff0000ff, 0x00112233, T1, 0xff0000ff},
        {0xff0000ff, 0x00112233, T2, 0xff0000ff},
        // Over a transparent destination.
        {0x00000000, 0x80800000, T0, 0x80800000},
        {0x00000000, 0x80800000, T1, 0x80ff0000},
        {0x00000000, 0x80ff0000, T2, 0x80ff0000},
        // Half red over opaque blue, in each convention.
        {0xff0000ff, 0x80800000, T0, 0xff80007f},
        {0xff0000ff, 0x80800000, T1, 0xff80007f},
        {0xff0000ff, 0x80ff0000, T2, 0xff80007f},
        // Over a half-transparent straight blue.
        {0x800000ff, 0x80800000, T1, 0xbfaa0054},
        {0x800000ff, 0x80ff0000, T2, 0xbfaa0054},
        // A premultiplied colour above its alpha does not spill over.
        {0x00000000, 0x40ff0000, T1, 0x40ff0000},
    };
    for (auto &c : cases)
        EXPECT_EQ(comp_blend_pix(c.dst, c.src, c.type), c.expected)
            << std::hex << c.dst << " " << c.src << " type " << c.type;
}

TEST(composite_test, BlendWithAlphaFactor)
{
    // The factor scales the source alpha by f/255 first: 0xff00ff00 at 128 over a transparent
    // pixel gives alpha and green 128, and an alpha of 1 at 128 scales to 0, leaving the
    // destination.
    struct {
        uint32_t dst, src;
        int factor;
        comp_type type;
        uint32_t expected;
    } cases[] = {
        {0xff0000ff, 0x80800000, 255, T0, 0xff80007f},                                                // the plain blend
        {0xff0000ff, 0xff00ff00, 0, T0, 0xff0000ff},   {0xff0000ff, 0x01010000, 128, T0, 0xff0000ff}, // scaled alpha 0
        {0x00000000, 0xff00ff00, 128, T0, 0x80008000}, {0x00000000, 0x80800000, 128, T1, 0x40ff0000},
        {0xff0000ff, 0xff00ff00, 128, T0, 0xff00807f}, {0xff0000ff, 0xff00ff00, 128, T1, 0xff00807f},
    };
    for (auto &c : cases)
        EXPECT_EQ(comp_blend_pix_with_alpha_factor(c.dst, c.src, c.factor, c.type), c.expected)
            << std::hex << c.dst << " " << c.src << " factor " << std::dec << c.factor;
}

TEST(composite_test, ColorFillsOrBlendsTheClippedRectangle)
{
    // stomp at half alpha on a premultiplied destination: the premultiplied
    // colour at half alpha; without stomp it blends.
    auto s = make_surface(4, 2, 0xff0000ff);
    // Arguments after the rectangle are alpha, stomp and whether the destination is premultiplied;
    // stomping writes premultiplied red at alpha 128 without looking at the blue below.
    comp_color(0xffff0000, s.get(), 0, 0, 2, 1, 128, 1, 1);
    EXPECT_EQ(pixel(s, 0, 0), 0x80800000u);
    // Without stomp, the same half red blends over opaque blue and gives 0xff80007f.
    comp_color(0xffff0000, s.get(), 2, 0, 2, 1, 128, 0, 1);
    EXPECT_EQ(pixel(s, 2, 0), 0xff80007fu);
    // A straight destination keeps the colour straight.
    comp_color(0xffff0000, s.get(), 0, 1, 1, 1, 128, 1, 0);
    EXPECT_EQ(pixel(s, 0, 1), 0x80ff0000u);
    // An opaque result replaces whatever was there.
    comp_color(0xff00ff00, s.get(), 1, 1, 1, 1, 255, 0, 0);
    EXPECT_EQ(pixel(s, 1, 1), 0xff00ff00u);

    // Each rectangle is clipped to the 8x2 surface: x -2 width 4 keeps columns 0 and 1, x 6 keeps
    // 6 and 7, x 8, x -4 and y 2 touch nothing, and y -1 height 2 keeps only row 0.
    struct {
        int x, y, w, h;
        std::vector<int> columns;
    } clips[] = {
        {-2, 0, 4, 1, {0, 1}}, {6, 0, 4, 1, {6, 7}}, {8, 0, 4, 1, {}},
        {0, 2, 4, 1, {}},      {-4, 0, 4, 1, {}},    {2, -1, 2, 2, {2, 3}},
    };
    for (auto &c : clips) {
        auto t = make_surface(8, 2, 0);
        comp_color(0xffffffff, t.get(), c.x, c.y, c.w, c.h, 255, 1, 0);
        EXPECT_EQ(changed(t, 0, 0), c.columns) << c.x << "," << c.y;
        EXPECT_TRUE(changed(t, 1, 0).empty()) << c.x << "," << c.y;
    }
}

TEST(composite_test, SurfaceCopiesTheClippedPart)
{
    auto src = make_surface(4, 1, 0);
    for (int x = 0; x < 4; ++x)
        static_cast<uint32_t *>(src->pixels)[x] = 0xff000000u | static_cast<uint32_t>(x + 1);

    auto dst = make_surface(6, 1, 0x11111111);
    // Arguments are destination x and y, source x and y, width, height, factor, stomp and type;
    // destination x -2 drops two source columns, so source values 3 and 4 land in columns 0 and 1.
    comp_surface(src.get(), dst.get(), -2, 0, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_EQ(pixel(dst, 0, 0), 0xff000003u);
    EXPECT_EQ(pixel(dst, 1, 0), 0xff000004u);
    EXPECT_EQ(changed(dst, 0, 0x11111111), (std::vector<int>{0, 1}));

    auto untouched = make_surface(6, 1, 0x11111111);
    // Each of these misses: destination x 6 is past the 6-wide row, source x 4 is past the 4-wide
    // source, and destination y 1 is below the single row.
    comp_surface(src.get(), untouched.get(), 6, 0, 0, 0, 4, 1, 255, 1, T0);
    comp_surface(src.get(), untouched.get(), 0, 0, 4, 0, 4, 1, 255, 1, T0);
    comp_surface(src.get(), untouched.get(), 0, 1, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_TRUE(changed(untouched, 0, 0x11111111).empty());

    // Cut to the destination on the right, and a negative source origin.
    auto edge = make_surface(6, 1, 0x11111111);
    // Destination x 4 leaves room for only two of the four columns.
    comp_surface(src.get(), edge.get(), 4, 0, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_EQ(changed(edge, 0, 0x11111111), (std::vector<int>{4, 5}));
    auto neg = make_surface(6, 1, 0x11111111);
    // A source origin of -1 shifts the copy right: source column 0 lands at destination 1, and
    // only three columns are written.
    comp_surface(src.get(), neg.get(), 0, 0, -1, 0, 4, 1, 255, 1, T0);
    EXPECT_EQ(pixel(neg, 1, 0), 0xff000001u);
    EXPECT_EQ(changed(neg, 0, 0x11111111), (std::vector<int>{1, 2, 3}));
}

TEST(composite_test, SurfaceStompAndBlendPerType)
{
    auto src = make_surface(3, 1, 0);
    auto *s = static_cast<uint32_t *>(src->pixels);
    s[0] = 0xff204060; // opaque
    s[1] = 0x80400000; // half, premultiplied red 0x80
    s[2] = 0x00000000; // transparent
    struct {
        comp_type type;
        int stomp, factor;
        uint32_t expected[3];
    } cases[] = {
        {T0, 1, 128, {0x80102030, 0x40200000, 0x00000000}}, {T1, 1, 128, {0x80204060, 0x407f0000, 0xff0000ff}},
        {T2, 1, 128, {0x80204060, 0x40400000, 0x00000000}}, {T1, 1, 255, {0xff204060, 0x807f0000, 0xff0000ff}},
        {T0, 0, 255, {0xff204060, 0xff40007f, 0xff0000ff}}, {T1, 0, 255, {0xff204060, 0xff40007f, 0xff0000ff}},
    };
    for (auto &c : cases) {
        auto dst = make_surface(3, 1, 0xff0000ff);
        comp_surface(src.get(), dst.get(), 0, 0, 0, 0, 3, 1, c.factor, c.stomp, c.type);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel(dst, x, 0), c.expected[x]) << "type " << c.type << " stomp " << c.stomp << " x " << x;
    }
}

// The blends as plainly written, with true divisions: what the compositing
// gave before it learned to avoid dividing on the unit.
namespace reference
{

uint32_t ch(uint32_t p, int shift) { return (p >> shift) & 0xff; }
// Clamping each component to 255 keeps malformed premultiplied inputs, whose channels exceed
// alpha, inside their byte.
uint32_t pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return std::min(a, 255u) << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}
uint32_t premultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    return a == 0 ? 0u : pack(a, a * ch(p, 16) / 255, a * ch(p, 8) / 255, a * ch(p, 0) / 255);
}
// Divides by sa, so it is only reached with a nonzero alpha; blend returns early for alpha 0.
uint32_t unpremultiply(uint32_t src, uint32_t sa)
{
    return pack(sa, ch(src, 16) * 255 / sa, ch(src, 8) * 255 / sa, ch(src, 0) * 255 / sa);
}
// Output alpha is sa + da*(255-sa)/255. T0 adds the premultiplied colours; T1 and T2 premultiply
// the destination by da and divide the sum back by the output alpha. sc holds the source colour
// already premultiplied, and factor-scaled when a factor applies; T2 ignores it and premultiplies
// the straight source by sa itself.
uint32_t over(uint32_t dst, uint32_t src, uint32_t sa, const uint32_t sc[3], comp_type type)
{
    const uint32_t da = dst >> 24, k = 255 - sa, oa = sa + da * k / 255;
    // Guards the divisions by oa below.
    if (oa == 0)
        return 0;
    uint32_t c[3];
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = ch(dst, shifts[i]);
        if (type == T0)
            c[i] = sc[i] + k * dc / 255;
        else if (type == T1)
            c[i] = (sc[i] + k * (da * dc / 255) / 255) * 255 / oa;
        else
            c[i] = (sa * ch(src, shifts[i]) / 255 + k * (da * dc / 255) / 255) * 255 / oa;
    }
    return pack(oa, c[0], c[1], c[2]);
}
// Opaque sources replace and transparent ones keep the destination; over a transparent destination
// the source is copied, unpremultiplied for T1.
uint32_t blend(uint32_t dst, uint32_t src, comp_type type)
{
    const uint32_t sa = src >> 24;
    if (sa == 255)
        return src;
    if (sa == 0)
        return dst;
    if (dst >> 24 == 0)
        return type == T1 ? unpremultiply(src, sa) : src;
    const uint32_t sc[3] = {ch(src, 16), ch(src, 8), ch(src, 0)};
    return over(dst, src, sa, sc, type);
}
// A factor of 255 or more is the plain blend and 0 keeps the destination; otherwise alpha becomes
// f*sa/255 and each channel f*c/255.
uint32_t blend_factor(uint32_t dst, uint32_t src, uint32_t f, comp_type type)
{
    if (f >= 255)
        return blend(dst, src, type);
    if (f == 0)
        return dst;
    const uint32_t sa2 = f * (src >> 24) / 255;
    if (sa2 == 0)
        return dst;
    const uint32_t sc[3] = {f * ch(src, 16) / 255, f * ch(src, 8) / 255, f * ch(src, 0) / 255};
    // Over a transparent destination, T0 takes the scaled premultiplied colour, T1 the
    // unpremultiplied colour with the scaled alpha, and T2 the straight colour with the scaled
    // alpha.
    if (dst >> 24 == 0) {
        if (type == T0)
            return pack(sa2, sc[0], sc[1], sc[2]);
        if (type == T1)
            return (unpremultiply(src, src >> 24) & 0x00ffffffu) | sa2 << 24;
        return (src & 0x00ffffffu) | sa2 << 24;
    }
    return over(dst, src, sa2, sc, type);
}

} // namespace reference

// Sources of every alpha, with channels at the edges of their range and
// above the alpha (malformed premultiplied colours), in one row each.
std::vector<uint32_t> edge_sources()
{
    std::vector<uint32_t> out;
    for (uint32_t a = 0; a < 256; ++a) {
        const uint32_t above = std::min(a + 1, 255u);
        // Red takes 0, a/2, a, a+1 capped at 255, and 255, with green its complement and blue a+1:
        // alpha 0x40 gives reds 0, 0x20, 0x40, 0x41 and 0xff. That is 5 sources for each of 256
        // alphas, 1280 in all.
        for (uint32_t c : {0u, a / 2, a, above, 255u})
            out.push_back(a << 24 | c << 16 | (255 - c) << 8 | above);
    }
    return out;
}

const uint32_t kEdgeDestinations[] = {0x00000000, 0x00ffffff, 0x01ff8001, 0x40102030, 0x80ff00ff,
                                      0xfe7f807f, 0xff000000, 0xff123456, 0xffffffff, 0xff80ff01};

TEST(composite_test, SurfaceBlendsMatchThePlainArithmeticAtEveryAlpha)
{
    const std::vector<uint32_t> sources = edge_sources();
    // An odd width, and a source and destination that start off their
    // surfaces' first column.
    const int w = 37, h = static_cast<int>((sources.size() + w - 1) / w);
    auto src = make_surface(w + 3, h, 0);
    auto *sp = static_cast<uint32_t *>(src->pixels);
    for (size_t i = 0; i < sources.size(); ++i)
        sp[(i / w) * src->w + 3 + i % w] = sources[i];
    for (comp_type type : {T0, T1, T2})
        for (int factor : {255, 254, 128, 1, 0})
            for (uint32_t under : kEdgeDestinations) {
                auto dst = make_surface(w + 1, h, under);
                // Copying from source x 3 to destination x 1 leaves destination column 0
                // untouched, and destination column x reads source column x + 2, hence the index
                // below.
                comp_surface(src.get(), dst.get(), 1, 0, 3, 0, w, h, factor, 0, type);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w + 1; ++x) {
                        const uint32_t expected =
                            x == 0 ? under : reference::blend_factor(under, sp[y * src->w + 2 + x], factor, type);
                        ASSERT_EQ(pixel(dst, x, y), expected)
                            << std::hex << "src " << sp[y * src->w + 2 + x] << " dst " << under << std::dec << " type "
                            << type << " factor " << factor;
                    }
            }
}

// A layer mostly clear, as an OSD is: rows of clear pixels with one other
// at each place in turn (among them, the first and last of a block of
// eight and the row's end), blended over a destination of many colours.
// The clear ones leave it as it was and the other one blends as alone.
TEST(composite_test, ClearRunsLeaveTheDestinationAndTheirOnePixelBlends)
{
    const int w = 37;
    auto src = make_surface(w, w + 1, 0);
    auto *sp = static_cast<uint32_t *>(src->pixels);
    for (int y = 0; y < w; ++y)
        sp[y * w + y] = y % 2 ? 0x80402010 : 0xff204060;
    for (comp_type type : {T0, T1, T2})
        for (int factor : {255, 128}) {
            auto dst = make_surface(w, w + 1, 0);
            auto *dp = static_cast<uint32_t *>(dst->pixels);
            for (int i = 0; i < w * (w + 1); ++i)
                dp[i] = kEdgeDestinations[i % std::size(kEdgeDestinations)];
            const std::vector<uint32_t> before(dp, dp + w * (w + 1));
            comp_surface(src.get(), dst.get(), 0, 0, 0, 0, w, w + 1, factor, 0, type);
            for (int i = 0; i < w * (w + 1); ++i)
                ASSERT_EQ(dp[i], reference::blend_factor(before[i], sp[i], factor, type))
                    << "pixel " << i % w << " of row " << i / w << ", type " << type << " factor " << factor;
        }
}

TEST(composite_test, PixelBlendsAndColourLayersMatchThePlainArithmetic)
{
    for (uint32_t src : edge_sources())
        for (uint32_t under : kEdgeDestinations)
            for (comp_type type : {T0, T1, T2}) {
                // Factor 100 is neither 0 nor 255, so the scaled path is compared and not an early
                // return.
                ASSERT_EQ(comp_blend_pix(under, src, type), reference::blend(under, src, type));
                ASSERT_EQ(comp_blend_pix_with_alpha_factor(under, src, 100, type),
                          reference::blend_factor(under, src, 100, type));
            }
    // A colour layer blends its premultiplied colour over each pixel.
    for (uint32_t a : {1u, 0x40u, 0x82u, 0xfeu})
        for (uint32_t rgb : {0x000000u, 0xff8001u, 0xffffffu})
            for (int premult : {0, 1}) {
                auto dst = make_surface(11, 1, 0);
                auto *d = static_cast<uint32_t *>(dst->pixels);
                std::copy(std::begin(kEdgeDestinations), std::end(kEdgeDestinations), d);
                // Comp_color gets the straight colour with factor 255 and no stomp; the reference
                // premultiplies it and blends as T0 over a premultiplied destination or T1 over a
                // straight one. Width 10 leaves the eleventh pixel at 0.
                comp_color(a << 24 | rgb, dst.get(), 0, 0, 10, 1, 255, 0, premult);
                for (int x = 0; x < 10; ++x)
                    ASSERT_EQ(d[x], reference::blend(kEdgeDestinations[x], reference::premultiply(a << 24 | rgb),
                                                     premult ? T0 : T1))
                        << std::hex << (a << 24 | rgb) << " over " << kEdgeDestinations[x];
                EXPECT_EQ(d[10], 0u);
            }
}

TEST(composite_test, ColourLayersOverOpaquePixelsMatchThePlainArithmeticAtEveryAlpha)
{
    // Opaque pixels take a path of their own; every value of each channel,
    // under layers of every alpha that blends.
    for (uint32_t a = 1; a < 255; ++a)
        for (uint32_t rgb : {0x000000u, 0xff8001u, 0xffffffu})
            for (int premult : {0, 1}) {
                auto dst = make_surface(256, 1, 0);
                auto *d = static_cast<uint32_t *>(dst->pixels);
                for (uint32_t c = 0; c < 256; ++c)
                    d[c] = 0xff000000u | c << 16 | ((c * 7 + 3) & 0xff) << 8 | (255 - c);
                const std::vector<uint32_t> under(d, d + 256);
                // Alpha runs from 1 to 254, the range that neither skips nor replaces, so every
                // layer takes the blending path over opaque pixels.
                comp_color(a << 24 | rgb, dst.get(), 0, 0, 256, 1, 255, 0, premult);
                for (uint32_t c = 0; c < 256; ++c)
                    ASSERT_EQ(d[c],
                              reference::blend(under[c], reference::premultiply(a << 24 | rgb), premult ? T0 : T1))
                        << std::hex << (a << 24 | rgb) << " over " << under[c];
            }
}

} // namespace
