// Every scope, at every size and setting, on every video standard's picture
// (the tallest, 1280 x 800, and the narrower 1024 x 768), reads only its
// frame and writes only its plane: both are buffers of exactly their size
// (the sanitizer build sees a step outside), the plane between guards that
// every build checks. On the display the plane stays on the OSD.
#include <gtest/gtest.h>

#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "brenmar/display/kt9_fb.h"
#include "scope_fixture.h"
#include "sim/models/sim_display.h"

namespace
{

constexpr rect_size_t kPictures[] = {{1280, 800}, {1024, 768}};

// Every value of every component somewhere in the frame.
std::vector<uint8_t> busy_frame(rect_size_t s)
{
    return uyvy_frame(s.w, s.h, [](int x, int y) {
        return yuv{(x + 3 * y) & 0xff, (x * 7 + y) & 0xff, (y * 5 + x / 3) & 0xff};
    });
}

class overlays_bounds_test : public all_scopes_test
{
protected:
    // Draws with every size, markings, param and flips; `variant` switches the
    // scope's own settings between the draws.
    void sweep(const overlay_scope_t &scope, std::initializer_list<int> sizes, int variants,
               const std::function<void(int)> &variant = nullptr)
    {
        for (rect_size_t picture : kPictures) {
            const std::vector<uint8_t> frame = busy_frame(picture);
            for (int size : sizes)
                for (int v = 0; v < variants; ++v)
                    for (int flags = 0; flags < 16; ++flags) {
                        SCOPED_TRACE(testing::Message() << picture.w << "x" << picture.h << " size " << size
                                                        << " variant " << v << " flags " << flags);
                        if (variant)
                            variant(v);
                        plane_buffer p =
                            draw(scope, size, picture, frame, flags & 1, flags & 8 ? 1 : 0, flags & 2, flags & 4, 100);
                        ASSERT_LE(p.w(), picture.w);
                        ASSERT_LE(p.h(), picture.h);
                        if (HasFailure())
                            return;
                    }
        }
    }
};

TEST_F(overlays_bounds_test, Waveform)
{
    sweep(overlays_waveform, {0, 1, 2}, 8, [](int v) {
        waveform_set_resolution(v % 4);
        waveform_set_style(v < 4 ? 0 : 2);
    });
}

TEST_F(overlays_bounds_test, Histogram) { sweep(overlays_lumahistogram, {0, 1, 2}, 1); }

TEST_F(overlays_bounds_test, Parade) { sweep(overlays_ycbcrparade, {1, 2}, 1); }

TEST_F(overlays_bounds_test, Vectorscope)
{
    sweep(overlays_ycbcrvectorscope, {0, 1, 2}, 2, [](int v) { ycbcrvectorscope_set_zoom(v); });
}

// On the 1024 x 768 standard each scope's plane is placed wholly on the OSD.
TEST_F(overlays_bounds_test, PlanesStayOnTheNarrowDisplay)
{
    TearDown();
    ASSERT_EQ(kt9_fb_init({1024, 768}, {1024, 768}), 0);
    ASSERT_EQ(overlays_init(), 0);
    auto display = sim_display_of(sim());
    const struct {
        int id;
        std::initializer_list<int> sizes;
    } scopes[] = {{OVERLAY_WAVEFORM, {0, 1, 2}},
                  {OVERLAY_HISTOGRAM, {0, 1, 2}},
                  {OVERLAY_YCBCR_PARADE, {1, 2}},
                  {OVERLAY_VECTORSCOPE, {0, 1, 2}}};
    for (auto &s : scopes)
        for (int size : s.sizes)
            for (int location = 0; location < 4; ++location)
                for (int flips = 0; flips < 4; ++flips) {
                    SCOPED_TRACE(testing::Message() << "scope " << s.id << " size " << size << " location " << location
                                                    << " flips " << flips);
                    overlays_set_flip(flips & 1, flips >> 1);
                    ASSERT_EQ(overlays_set_size(s.id, size), 0);
                    ASSERT_EQ(overlays_set_location(s.id, location), 0);
                    ASSERT_EQ(overlays_show(s.id), 0);
                    auto p = display->plane(3);
                    ASSERT_FALSE(p.blanked);
                    EXPECT_LE(p.x + p.var.xres, 1024u);
                    EXPECT_LE(p.y + p.var.yres, 768u);
                    overlays_hide(s.id);
                }
    overlays_uninit();
    kt9_fb_uninit();
}

} // namespace
