#include <SDL.h>
#include <memory>
#include <vector>

#include "brenmar/display/composite.h"
#include "sim_fixture.h"

namespace
{

using surface_ptr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

surface_ptr make_surface(int w, int h, uint32_t fill)
{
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
    for (int x = 0; x < s->w; ++x)
        if (pixel(s, x, y) != background)
            out.push_back(x);
    return out;
}

constexpr auto T0 = COMP_TYPE_PMULT_SRC_PMULT_DST_PMULT_OUT;
constexpr auto T1 = COMP_TYPE_PMULT_SRC_NONPMULT_DST_NONPMULT_OUT;
constexpr auto T2 = COMP_TYPE_NONPMULT_SRC_NONPMULT_DST_NONPMULT_OUT;

TEST(composite_test, Premultiply)
{
    EXPECT_EQ(comp_premultiply_pix(0x00ffffff), 0u);
    EXPECT_EQ(comp_premultiply_pix(0x80ff0000), 0x80800000u);
    EXPECT_EQ(comp_premultiply_pix(0x80ffffff), 0x80808080u);
    EXPECT_EQ(comp_premultiply_pix(0x40804020), 0x40201008u);
    EXPECT_EQ(comp_premultiply_pix(0xff123456), 0xff123456u);
}

TEST(composite_test, BlendRules)
{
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
    comp_color(0xffff0000, s.get(), 0, 0, 2, 1, 128, 1, 1);
    EXPECT_EQ(pixel(s, 0, 0), 0x80800000u);
    comp_color(0xffff0000, s.get(), 2, 0, 2, 1, 128, 0, 1);
    EXPECT_EQ(pixel(s, 2, 0), 0xff80007fu);
    // A straight destination keeps the colour straight.
    comp_color(0xffff0000, s.get(), 0, 1, 1, 1, 128, 1, 0);
    EXPECT_EQ(pixel(s, 0, 1), 0x80ff0000u);
    // An opaque result replaces whatever was there.
    comp_color(0xff00ff00, s.get(), 1, 1, 1, 1, 255, 0, 0);
    EXPECT_EQ(pixel(s, 1, 1), 0xff00ff00u);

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
    comp_surface(src.get(), dst.get(), -2, 0, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_EQ(pixel(dst, 0, 0), 0xff000003u);
    EXPECT_EQ(pixel(dst, 1, 0), 0xff000004u);
    EXPECT_EQ(changed(dst, 0, 0x11111111), (std::vector<int>{0, 1}));

    auto untouched = make_surface(6, 1, 0x11111111);
    comp_surface(src.get(), untouched.get(), 6, 0, 0, 0, 4, 1, 255, 1, T0);
    comp_surface(src.get(), untouched.get(), 0, 0, 4, 0, 4, 1, 255, 1, T0);
    comp_surface(src.get(), untouched.get(), 0, 1, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_TRUE(changed(untouched, 0, 0x11111111).empty());

    // Cut to the destination on the right, and a negative source origin.
    auto edge = make_surface(6, 1, 0x11111111);
    comp_surface(src.get(), edge.get(), 4, 0, 0, 0, 4, 1, 255, 1, T0);
    EXPECT_EQ(changed(edge, 0, 0x11111111), (std::vector<int>{4, 5}));
    auto neg = make_surface(6, 1, 0x11111111);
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

} // namespace
