/*
 * Tests osdfb_render, which converts an ARGB surface into an RGB565 OSD plane and a blend plane of
 * 4-bit levels, two pixels to a byte, over a list of rectangles. The fixture sizes the framebuffer
 * and marks both planes with sentinels. It then renders and reads each pixel's colour and level
 * back for conversion, widening and clipping, flips, and the size and vsync queries.
 */
#include <cstring>
#include <vector>

#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/osdfb.h"
#include "sim/models/sim_display.h"
#include "sim_fixture.h"

namespace
{

// A pixel still holding this value counts as not written in written_columns.
constexpr uint16_t kUntouched = 0x1234;
// Level 5 in both nibbles of every blend byte.
constexpr uint8_t kUntouchedLevels = 0x55;

// A small OSD: W x H pixels, with the planes marked so that every pixel the
// render writes can be told apart from one it left alone.
class osdfb_test : public sim_test
{
protected:
    // list_ is created at construction, so it can be destroyed here even if render never ran.
    ~osdfb_test() override
    {
        kt9_fb_uninit();
        linked_list_destroy(list_);
    }

    // Uninitialises first, so a test may call this once per case. It fills the source with opaque
    // white, which converts to colour 0xffff at level 7.
    void start(int w, int h)
    {
        kt9_fb_uninit();
        ASSERT_EQ(kt9_fb_init({w, h}, {w / 2, h / 2}), 0);
        w_ = w;
        h_ = h;
        surface_.assign(static_cast<size_t>(w) * h, 0xffffffff);
        auto *osd = static_cast<uint16_t *>(kt9_fb_current_frame(FB_OSD, nullptr, nullptr, nullptr));
        std::fill(osd, osd + surface_.size(), kUntouched);
        auto *blend = static_cast<uint8_t *>(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr));
        // One 4-bit level per pixel makes the blend plane half as many bytes as pixels.
        std::memset(blend, kUntouchedLevels, surface_.size() / 2);
    }

    void render(std::vector<rect_t> rects, int vflip = 0, int hflip = 0)
    {
        // The list is given pointers into rects_, so the rectangles live in a member for the
        // render.
        rects_ = std::move(rects);
        linked_list_destroy(list_);
        list_ = linked_list_create();
        for (auto &r : rects_)
            linked_list_append(list_, &r);
        osdfb_render(surface_.data(), list_, vflip, hflip);
    }

    uint16_t colour(int x, int y) const
    {
        auto *osd = static_cast<uint16_t *>(kt9_fb_current_frame(FB_OSD, nullptr, nullptr, nullptr));
        return osd[static_cast<size_t>(y) * w_ + x];
    }
    int attribute(int x, int y) const
    {
        auto *blend = static_cast<uint8_t *>(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr));
        uint8_t byte = blend[(static_cast<size_t>(y) * w_ + x) / 2];
        // Even columns use the high nibble and odd ones the low; at width 1280, x 1278 and 1279
        // share byte 639.
        return (x & 1) ? byte & 0xf : byte >> 4;
    }
    // The columns of row `y` the render wrote.
    std::vector<int> written_columns(int y) const
    {
        std::vector<int> out;
        for (int x = 0; x < w_; ++x)
            if (colour(x, y) != kUntouched)
                out.push_back(x);
        return out;
    }
    std::vector<int> range(int first, int last) const
    {
        std::vector<int> out;
        for (int x = first; x <= last; ++x)
            out.push_back(x);
        return out;
    }

    int w_ = 0, h_ = 0;
    std::vector<uint32_t> surface_;
    std::vector<rect_t> rects_;
    linked_list_t *list_ = linked_list_create();
};

TEST_F(osdfb_test, PixelsBecomeRgb565AndBlendLevels)
{
    start(32, 4);
    // The level is alpha >> 5: 0x9f gives 4, 0x20 gives 1, and 0x1f gives 0, though that pixel's
    // colour is still written. The colour keeps the top 5, 6 and 5 bits of red, green and blue:
    // 0xc8, 0xa0, 0x64 give 0xc800 | 0x0500 | 0x000c = 0xcd0c.
    struct {
        uint32_t argb;
        uint16_t rgb565;
        int level;
    } cases[] = {
        {0xffff0000, 0xf800, 7}, {0x00000000, 0x0000, 0}, {0x9f00ff00, 0x07e0, 4},
        {0x200000ff, 0x001f, 1}, {0xe0c8a064, 0xcd0c, 7}, {0x1fffffff, 0xffff, 0},
    };
    int x = 0;
    for (auto &c : cases)
        surface_[x++] = c.argb;
    render({{{0, 0}, {32, 1}}});
    x = 0;
    for (auto &c : cases) {
        EXPECT_EQ(colour(x, 0), c.rgb565) << std::hex << c.argb;
        EXPECT_EQ(attribute(x, 0), c.level) << std::hex << c.argb;
        ++x;
    }
    EXPECT_TRUE(written_columns(1).empty());
}

TEST_F(osdfb_test, RectanglesAreWidenedToPairsAndClipped)
{
    // Columns snap outward to whole even-odd pairs, then clip to the 32 x 4 plane. For example, x
    // 3 to 6 becomes 2 to 7, and x 29 to 38 on rows -2 to 0 keeps 28 to 31 of row 0. A rectangle
    // wholly off the plane or of zero width writes nothing.
    struct {
        rect_t rect;
        std::vector<int> columns; // written on row 0
    } cases[] = {
        {{{3, 0}, {4, 1}}, range(2, 7)}, {{{-10, 0}, {30, 1}}, range(0, 19)},
        {{{4, 0}, {3, 1}}, range(4, 7)}, {{{29, -2}, {10, 3}}, range(28, 31)},
        {{{32, 0}, {4, 1}}, {}},         {{{0, 4}, {4, 1}}, {}},
        {{{-8, 0}, {8, 1}}, {}},         {{{0, 0}, {0, 1}}, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.orig.x << "," << c.rect.orig.y << " " << c.rect.size.w << "x"
                                        << c.rect.size.h);
        start(32, 4);
        render({c.rect});
        EXPECT_EQ(written_columns(0), c.columns);
        for (int y = 1; y < 4; ++y)
            EXPECT_TRUE(written_columns(y).empty()) << y;
        // The source is opaque white everywhere, so columns added by widening also get level 7.
        for (int x : c.columns)
            EXPECT_EQ(attribute(x, 0), 7);
    }
}

TEST_F(osdfb_test, EmptyListWritesNothing)
{
    start(32, 4);
    render({});
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(written_columns(y).empty());
    // A null list also writes nothing.
    osdfb_render(surface_.data(), nullptr, 0, 0);
    EXPECT_TRUE(written_columns(0).empty());
}

TEST_F(osdfb_test, HorizontalFlipMirrorsPairsAndLevels)
{
    start(1280, 4);
    surface_[0] = 0xffff0000; // opaque red
    surface_[1] = 0x400000ff; // blue at level 2
    // hflip sends source x to 1279 - x: red from x 0 lands at 1279, blue from x 1 at 1278.
    render({{{0, 0}, {2, 1}}}, 0, 1);
    EXPECT_EQ(written_columns(0), range(1278, 1279));
    EXPECT_EQ(colour(1278, 0), 0x001f);
    EXPECT_EQ(colour(1279, 0), 0xf800);
    auto *blend = static_cast<uint8_t *>(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr));
    // High nibble is x 1278 (blue, 0x40 >> 5 = 2), low nibble is x 1279 (red, 7).
    EXPECT_EQ(blend[639], 0x27);
}

TEST_F(osdfb_test, VerticalFlipLandsOnTheMirroredRow)
{
    start(32, 4);
    surface_[0] = 0xff00ff00;
    surface_[1] = 0x00000000;
    // vflip sends row y to 3 - y. The transparent black at x 1 is still written, as colour 0 at
    // level 0.
    render({{{0, 0}, {2, 1}}}, 1, 0);
    EXPECT_TRUE(written_columns(0).empty());
    EXPECT_EQ(colour(0, 3), 0x07e0);
    EXPECT_EQ(attribute(0, 3), 7);
    EXPECT_EQ(attribute(1, 3), 0);

    // Both flips turn the rectangle by 180 degrees.
    start(32, 4);
    surface_[static_cast<size_t>(1) * 32 + 4] = 0xff0000ff;
    // x 4 widens to 4 and 5, which mirror to 27 and 26 on row 3 - 1 = 2, where x 27 takes the blue
    // pixel.
    render({{{4, 1}, {1, 1}}}, 1, 1);
    EXPECT_EQ(written_columns(2), range(26, 27));
    EXPECT_EQ(colour(27, 2), 0x001f);
}

TEST_F(osdfb_test, EveryPixelLandsWhereTheFlipsPutIt)
{
    // Each pixel's colour and level, checked one by one, over rectangles
    // that end within an eight-pixel step or on one.
    for (int w : {32, 44, 40})
        for (int flips = 0; flips < 4; ++flips) {
            const int vflip = flips & 1, hflip = flips >> 1;
            SCOPED_TRACE(testing::Message() << "width " << w << " vflip " << vflip << " hflip " << hflip);
            start(w, 5);
            for (size_t i = 0; i < surface_.size(); ++i)
                surface_[i] = static_cast<uint32_t>(i * 2654435761u);
            // The start x 2 and the width w - 6 are both even, so widening adds no column and the
            // inside test below is exact.
            const rect_t rect{{2, 1}, {w - 6, 3}};
            render({rect}, vflip, hflip);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < w; ++x) {
                    // Each plane pixel is checked against the source pixel the flips map onto it.
                    const int sx = hflip ? w - 1 - x : x, sy = vflip ? 4 - y : y;
                    const bool inside = sx >= rect.orig.x && sx < rect.orig.x + rect.size.w && sy >= rect.orig.y &&
                                        sy < rect.orig.y + rect.size.h;
                    if (!inside) {
                        ASSERT_EQ(colour(x, y), kUntouched) << x << "," << y;
                        continue;
                    }
                    const uint32_t p = surface_[static_cast<size_t>(sy) * w + sx];
                    const auto rgb565 = static_cast<uint16_t>((p >> 8 & 0xf800) | (p >> 5 & 0x07e0) | (p >> 3 & 0x1f));
                    ASSERT_EQ(colour(x, y), rgb565) << x << "," << y;
                    ASSERT_EQ(attribute(x, y), static_cast<int>(p >> 29)) << x << "," << y;
                }
        }
}

TEST_F(osdfb_test, SizeAndVsyncComeFromTheOsdPlane)
{
    start(32, 4);
    rect_size_t size{};
    ASSERT_EQ(osdfb_get_size(&size), 0);
    EXPECT_EQ(size.w, 32);
    EXPECT_EQ(size.h, 4);
    uint64_t before = sim_display_of(sim())->vsyncs();
    EXPECT_EQ(osdfb_wait_vsync(), 0);
    EXPECT_EQ(sim_display_of(sim())->vsyncs(), before + 1);
}

} // namespace
