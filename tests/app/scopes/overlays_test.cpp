// The overlay manager on the simulated display: where the scope plane goes
// for each scope, size, location and flip; show, hide and refused changes;
// the one-slot mailbox from the video transfer thread and the thread's
// statistics.
#include "app/scopes/overlays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <linux/fb.h>
#include <thread>

#include "brenmar/base/log.h"
#include "brenmar/display/kt9_fb.h"
#include "scope_fixture.h"
#include "sim/models/sim_display.h"

namespace
{

// The simulated display's plane indices these tests watch: the scope plane, which the overlay
// manager sizes, places, blanks and pans, and the picture plane, which it blanks under a
// full-screen scope.
constexpr int kScopePlane = 3, kPicturePlane = 1;

class overlays_test : public scope_test
{
protected:
    // The manual clock keeps the thread's time still until a test moves it, so ThreadLogsItsRate
    // can put exactly 3001 ms between two frames.
    overlays_test() : scope_test(sim_clock::mode::manual) {}
    void SetUp() override
    {
        display_ = sim_display_of(sim());
        ASSERT_NE(display_, nullptr);
        // The panel is 1280 x 800 and the picture 1280 x 720, so the picture fills rows 40 to 759.
        // Overlays are not initialised here, so each test chooses whether and when to call
        // overlays_init.
        ASSERT_EQ(kt9_fb_init({1280, 800}, {1280, 720}), 0);
    }
    void TearDown() override
    {
        // Overlays go down before the framebuffers they draw on. This runs even when a test never
        // initialised them, or its init failed.
        overlays_uninit();
        kt9_fb_uninit();
    }

    sim_display::plane_state scope_plane() const { return display_->plane(kScopePlane); }
    bool picture_shown() const { return !display_->plane(kPicturePlane).blanked; }
    // Each scope frame that is computed and shown ends in one pan of the scope plane, so the tests
    // count pan requests as computed frames.
    int computed() const { return display_->request_count(kScopePlane, FBIOPAN_DISPLAY); }

    // Fills frame `index` of the picture plane with one grey.
    static void fill_frame(int index, int luma)
    {
        // w and h come back as the picture's size. The frames lie one after another in the picture
        // plane's memory.
        int w = 0, h = 0;
        auto *base = static_cast<uint8_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, &w, &h, nullptr));
        // Neutral chroma, with both pixels of the word at the same luma.
        const uint32_t pair = uyvy_word(128, luma, 128, luma);
        // UYVY takes two bytes a pixel: at 1280 x 720, frame 1 starts 1,843,200 bytes in and holds
        // 460,800 four-byte words.
        uint8_t *frame = base + static_cast<size_t>(w) * h * 2 * index;
        for (size_t i = 0; i < static_cast<size_t>(w) * h / 2; ++i)
            std::memcpy(frame + 4 * i, &pair, 4);
    }

    std::shared_ptr<sim_display> display_;
};

TEST_F(overlays_test, PlacementOfEachScope)
{
    ASSERT_EQ(overlays_init(), 0);
    struct {
        int id, size, param, location, hflip, vflip;
        int w, h, x, y, zoom;
        bool picture;
    } cases[] = {
        // A 320 x 256 scope at the lower right of a 720-line picture on a
        // 1280 x 800 panel, and mirrored.
        {OVERLAY_WAVEFORM, 0, 1, OVERLAY_LOWER_RIGHT, 0, 0, 320, 256, 960, 504, 0, true},
        {OVERLAY_WAVEFORM, 0, 1, OVERLAY_LOWER_RIGHT, 1, 0, 320, 256, 0, 504, 0, true},
        {OVERLAY_WAVEFORM, 0, 0, OVERLAY_UPPER_LEFT, 0, 0, 320, 288, 0, 40, 0, true},
        {OVERLAY_WAVEFORM, 0, 0, OVERLAY_UPPER_LEFT, 0, 1, 320, 288, 0, 472, 0, true},
        {OVERLAY_WAVEFORM, 2, 0, OVERLAY_UPPER_LEFT, 0, 0, 1280, 576, 0, 112, 1, false},
        {OVERLAY_HISTOGRAM, 0, 0, OVERLAY_UPPER_RIGHT, 0, 0, 256, 288, 1024, 40, 0, true},
        // Full width, the histogram is always at the lower left.
        {OVERLAY_HISTOGRAM, 1, 0, OVERLAY_UPPER_RIGHT, 0, 0, 1280, 288, 0, 472, 0, true},
        {OVERLAY_HISTOGRAM, 2, 0, OVERLAY_UPPER_RIGHT, 1, 1, 1280, 576, 0, 112, 1, false},
        {OVERLAY_YCBCR_PARADE, 1, 0, OVERLAY_UPPER_LEFT, 0, 0, 1280, 288, 0, 40, 0, true},
        {OVERLAY_VECTORSCOPE, 1, 0, OVERLAY_LOWER_RIGHT, 0, 0, 512, 512, 768, 248, 0, true},
        {OVERLAY_VECTORSCOPE, 0, 0, OVERLAY_UPPER_RIGHT, 1, 1, 256, 256, 0, 504, 0, true},
        {OVERLAY_VECTORSCOPE, 2, 0, OVERLAY_LOWER_RIGHT, 0, 0, 768, 768, 256, 16, 0, false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "scope " << c.id << " size " << c.size << " location " << c.location
                                        << " flips " << c.hflip << c.vflip);
        // Flip is set for all scopes at once. Size, param and location are set for each scope, and
        // every case sets all of them, so no case depends on the one before.
        overlays_set_flip(c.hflip, c.vflip);
        ASSERT_EQ(overlays_set_size(c.id, c.size), 0);
        ASSERT_EQ(overlays_set_param(c.id, c.param), 0);
        ASSERT_EQ(overlays_set_location(c.id, c.location), 0);
        ASSERT_EQ(overlays_show(c.id), 0);
        auto p = scope_plane();
        EXPECT_FALSE(p.blanked);
        EXPECT_EQ(p.var.xres, static_cast<unsigned>(c.w));
        EXPECT_EQ(p.var.yres, static_cast<unsigned>(c.h));
        EXPECT_EQ(p.x, static_cast<unsigned>(c.x));
        EXPECT_EQ(p.y, static_cast<unsigned>(c.y));
        EXPECT_EQ(p.zoom_v, static_cast<unsigned>(c.zoom));
        // None of the cases zooms horizontally.
        EXPECT_EQ(p.zoom_h, 0u);
        EXPECT_EQ(picture_shown(), c.picture);
        // Hiding must blank the scope plane and bring the picture back, even after a full-screen
        // case.
        overlays_hide(c.id);
        EXPECT_TRUE(scope_plane().blanked);
        EXPECT_TRUE(picture_shown());
    }
}

// At every picture size the capture gives (the panel is always 1280 x
// 800; SB and HB panels hang turned, so their scopes are flipped both
// ways), a scope smaller than the screen lies inside the picture, never
// over the bars beside or above it, and a full-screen one on the screen.
TEST_F(overlays_test, ScopesLieInsideThePictureAtEveryPictureSize)
{
    // Exact positions for a few combinations. They are checked only unflipped; every other
    // combination is checked only against the bounds.
    struct pinned {
        rect_size_t picture;
        int id, size, param, location;
        int x, y; // unflipped
    };
    const pinned pins[] = {
        {{1024, 768}, OVERLAY_YCBCR_PARADE, 1, 0, OVERLAY_UPPER_LEFT, 128, 16},
        {{1024, 768}, OVERLAY_HISTOGRAM, 1, 0, OVERLAY_UPPER_RIGHT, 128, 496},
        {{1024, 768}, OVERLAY_VECTORSCOPE, 0, 0, OVERLAY_LOWER_LEFT, 128, 528},
        {{1024, 768}, OVERLAY_VECTORSCOPE, 1, 0, OVERLAY_UPPER_RIGHT, 640, 16},
        {{1024, 768}, OVERLAY_WAVEFORM, 0, 1, OVERLAY_LOWER_RIGHT, 832, 528},
        {{1024, 768}, OVERLAY_WAVEFORM, 2, 0, OVERLAY_LOWER_RIGHT, 128, 112},
        {{1280, 800}, OVERLAY_WAVEFORM, 0, 0, OVERLAY_LOWER_RIGHT, 960, 512},
        {{1280, 800}, OVERLAY_HISTOGRAM, 0, 0, OVERLAY_UPPER_LEFT, 0, 0},
        {{1280, 720}, OVERLAY_YCBCR_PARADE, 1, 0, OVERLAY_LOWER_LEFT, 0, 472},
    };
    // One row of sizes for each scope id, in id order. The -1 only fills the third slot of the row
    // with two sizes; the `size >= 0` test in the param loop skips it.
    const int sizes[OVERLAY_COUNT][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, -1}, {0, 1, 2}};
    for (rect_size_t picture : {rect_size_t{1280, 720}, rect_size_t{1280, 800}, rect_size_t{1024, 768}}) {
        // Framebuffers and overlays are rebuilt for each picture size, and
        // overlays_update_video_size makes placement use the new picture.
        kt9_fb_uninit();
        ASSERT_EQ(kt9_fb_init({1280, 800}, picture), 0);
        overlays_uninit();
        ASSERT_EQ(overlays_init(), 0);
        overlays_update_video_size();
        // The picture is centred on the panel: 1024 x 768 gives left 128 and top 16, matching the
        // pinned upper-left parade at (128, 16).
        const int left = (1280 - picture.w) / 2, top = (800 - picture.h) / 2;
        // Bit 0 of flips is the horizontal flip and bit 1 the vertical one. Only the waveform has
        // a second param.
        for (int flips = 0; flips < 4; ++flips)
            for (int id = 0; id < OVERLAY_COUNT; ++id)
                for (int size : sizes[id])
                    for (int param = 0; size >= 0 && param < (id == OVERLAY_WAVEFORM ? 2 : 1); ++param)
                        for (int location = 0; location < 4; ++location) {
                            SCOPED_TRACE(testing::Message()
                                         << picture.w << "x" << picture.h << " scope " << id << " size " << size
                                         << " param " << param << " location " << location << " flips " << flips);
                            overlays_set_flip(flips & 1, flips >> 1);
                            ASSERT_EQ(overlays_set_size(id, size), 0);
                            ASSERT_EQ(overlays_set_param(id, param), 0);
                            ASSERT_EQ(overlays_set_location(id, location), 0);
                            ASSERT_EQ(overlays_show(id), 0);
                            const auto p = scope_plane();
                            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
                            const int w = static_cast<int>(p.var.xres), h = static_cast<int>(p.var.yres);
                            // A full-screen scope is centred across the panel and kept within its
                            // 800 rows. Any other size must stay inside the picture's rectangle.
                            if (size == OVERLAY_SIZE_FULL_SCREEN) {
                                EXPECT_EQ(x, (1280 - w) / 2);
                                EXPECT_GE(y, 0);
                                EXPECT_LE(y + h, 800);
                            } else {
                                EXPECT_GE(x, left);
                                EXPECT_LE(x + w, left + picture.w);
                                EXPECT_GE(y, top);
                                EXPECT_LE(y + h, top + picture.h);
                            }
                            for (const pinned &pin : pins)
                                if (pin.picture.w == picture.w && pin.picture.h == picture.h && pin.id == id &&
                                    pin.size == size && pin.param == param && pin.location == location && flips == 0) {
                                    EXPECT_EQ(x, pin.x);
                                    EXPECT_EQ(y, pin.y);
                                }
                            overlays_hide(id);
                        }
    }
}

TEST_F(overlays_test, ShowingAnotherScopeHidesTheFirst)
{
    ASSERT_EQ(overlays_init(), 0);
    ASSERT_EQ(overlays_set_size(OVERLAY_HISTOGRAM, 0), 0);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    EXPECT_EQ(scope_plane().var.xres, 256u);
    // Only the requests made by the second show are counted.
    display_->clear_requests();

    ASSERT_EQ(overlays_show(OVERLAY_VECTORSCOPE), 0);
    auto p = scope_plane();
    EXPECT_EQ(p.var.xres, 512u);
    EXPECT_FALSE(p.blanked);
    // Through off and back on.
    auto requests = display_->requests(kScopePlane);
    // Switching scopes blanks the plane and unblanks it again, so at least two FBIOBLANK requests
    // are made.
    EXPECT_GE(std::count(requests.begin(), requests.end(), static_cast<unsigned long>(FBIOBLANK)), 2);

    // The histogram is no longer shown: hiding it changes nothing.
    display_->clear_requests();
    // Hiding a scope that is not the one shown must send no request to either plane.
    overlays_hide(OVERLAY_HISTOGRAM);
    EXPECT_TRUE(display_->requests(kScopePlane).empty());
    EXPECT_TRUE(display_->requests(kPicturePlane).empty());
    EXPECT_FALSE(scope_plane().blanked);

    overlays_hide(OVERLAY_VECTORSCOPE);
    EXPECT_TRUE(scope_plane().blanked);
}

TEST_F(overlays_test, RefusedSizeKeepsTheOldOneAndLeavesThePlaneOff)
{
    ASSERT_EQ(overlays_init(), 0);
    ASSERT_EQ(overlays_show(OVERLAY_YCBCR_PARADE), 0);
    // The refused size is logged, the plane stays blanked, and the parade keeps its previous size,
    // whose plane is 288 rows high.
    EXPECT_EQ(overlays_set_size(OVERLAY_YCBCR_PARADE, 0), -1);
    EXPECT_TRUE(log_.has("ycbcrparade: unsupported size\n"));
    EXPECT_TRUE(scope_plane().blanked);
    ASSERT_EQ(overlays_show(OVERLAY_YCBCR_PARADE), 0);
    EXPECT_EQ(scope_plane().var.yres, 288u);
    EXPECT_FALSE(scope_plane().blanked);
}

TEST_F(overlays_test, UnknownIdsAndValuesAreRefused)
{
    ASSERT_EQ(overlays_init(), 0);
    // -1 and OVERLAY_COUNT lie just outside the valid ids. hide returns nothing, so its only check
    // is that the scope plane stays blanked.
    for (int id : {-1, OVERLAY_COUNT}) {
        EXPECT_EQ(overlays_show(id), -1);
        EXPECT_EQ(overlays_set_location(id, 0), -1);
        EXPECT_EQ(overlays_set_param(id, 0), -1);
        EXPECT_EQ(overlays_set_size(id, 1), -1);
        EXPECT_EQ(overlays_set_intensity(id, 50), -1);
        overlays_hide(id);
    }
    // Valid locations are 0 to 3.
    EXPECT_EQ(overlays_set_location(OVERLAY_VECTORSCOPE, 4), -1);
    EXPECT_EQ(overlays_set_location(OVERLAY_VECTORSCOPE, -1), -1);
    EXPECT_TRUE(scope_plane().blanked);
}

TEST_F(overlays_test, BeforeInitNothingIsShown)
{
    // Before init, show and set_size refuse. hide_all and a repeated uninit are accepted without
    // effect.
    EXPECT_EQ(overlays_show(OVERLAY_WAVEFORM), -1);
    EXPECT_EQ(overlays_set_size(OVERLAY_WAVEFORM, 2), -1);
    overlays_hide_all();
    overlays_uninit();
    overlays_uninit();
    EXPECT_TRUE(scope_plane().blanked);
}

// Every scope is set up even when one before it fails; the failed one
// cannot be shown, the others can.
TEST_F(overlays_test, AScopeWhoseSetUpFailedCannotBeShown)
{
    // Without the histogram's small background, init reports failure, but the other three scopes
    // are still set up.
    remove_background("histogram-bg-small.uyvy");
    EXPECT_EQ(overlays_init(), -1);
    EXPECT_EQ(overlays_show(OVERLAY_HISTOGRAM), -1);
    EXPECT_TRUE(scope_plane().blanked);
    for (int id : {OVERLAY_WAVEFORM, OVERLAY_YCBCR_PARADE, OVERLAY_VECTORSCOPE}) {
        EXPECT_EQ(overlays_show(id), 0) << id;
        EXPECT_FALSE(scope_plane().blanked) << id;
    }
}

// Two frames before the thread wakes: only the newer is computed.
TEST_F(overlays_test, MailboxKeepsOnlyTheNewestFrame)
{
    ASSERT_EQ(overlays_init(), 0);
    ASSERT_EQ(overlays_set_size(OVERLAY_HISTOGRAM, 0), 0);
    fill_frame(0, 50);
    fill_frame(1, 200);
    // Both frames reach the one-slot mailbox before the thread runs, so frame 1 (luma 200)
    // replaces frame 0.
    overlays_set_frame(0);
    overlays_set_frame(1);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    ASSERT_TRUE(eventually([&] { return computed() >= 1; }));
    overlays_hide(OVERLAY_HISTOGRAM);
    // Exactly one computation took place, so frame 0 was never taken.
    EXPECT_EQ(computed(), 1);

    // The bar of the full level is in the frame shown, at level 200.
    int w = 0, h = 0;
    const auto *shown = static_cast<const uint8_t *>(kt9_fb_current_frame(FB_VIDEO_1, &w, &h, nullptr));
    ASSERT_EQ(w, 256);
    // The histogram plane is 256 pixels wide, two bytes a pixel, with Y at the odd byte. Row 100
    // is lit at column 200 and still black (16) at column 50, which shows the frame with luma 200
    // was used.
    EXPECT_EQ(shown[(100 * 256 + 200) * 2 + 1], 255);
    EXPECT_EQ(shown[(100 * 256 + 50) * 2 + 1], 16);

    // Stopped, the thread takes no more frames; shown again, it takes the
    // next.
    overlays_set_frame(2);
    // While the scope is hidden, a new frame waits in the mailbox uncomputed. It is computed once
    // the scope is shown again.
    EXPECT_EQ(computed(), 1);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    ASSERT_TRUE(eventually([&] { return computed() == 2; }));
    overlays_hide(OVERLAY_HISTOGRAM);

    // An index outside the picture plane is no frame: the one waiting stays.
    overlays_set_frame(1);
    // Indices 6 and -1 are refused. Frame 1 stays in the slot, so the next computation again shows
    // level 200.
    overlays_set_frame(6);
    overlays_set_frame(-1);
    ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    ASSERT_TRUE(eventually([&] { return computed() == 3; }));
    overlays_hide(OVERLAY_HISTOGRAM);
    shown = static_cast<const uint8_t *>(kt9_fb_current_frame(FB_VIDEO_1, nullptr, nullptr, nullptr));
    EXPECT_EQ(shown[(100 * 256 + 200) * 2 + 1], 255);
    EXPECT_EQ(computed(), 3);
}

TEST_F(overlays_test, StoppingWhileTheThreadWaitsJoins)
{
    ASSERT_EQ(overlays_init(), 0);
    // Twenty rapid start/stop cycles with no frame ever sent must compute nothing and log no
    // failure to create the thread.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(overlays_show(OVERLAY_VECTORSCOPE), 0);
        overlays_hide(OVERLAY_VECTORSCOPE);
    }
    EXPECT_EQ(computed(), 0);
    EXPECT_FALSE(log_.has("failed to create overlays thread\n\n"));
}

// Once more than 3 s have passed, the thread logs its rate.
TEST_F(overlays_test, ThreadLogsItsRate)
{
    const unsigned mask = log_level_get_mask();
    // The rate lines are debug messages. The old mask is saved so that it can be restored at the
    // end.
    log_level_enable(LOG_dbg);
    ASSERT_EQ(overlays_init(), 0);
    ASSERT_EQ(overlays_show(OVERLAY_WAVEFORM), 0);
    overlays_set_frame(0);
    ASSERT_TRUE(eventually([&] { return computed() == 1; }));
    EXPECT_FALSE(log_.has("overlay framerate: 0fps\n"));
    // The rate is logged only once the manual clock has passed 3 s, so the first frame logs
    // nothing. The expected 1500 ms is the 3001 ms step split over the two frames, in whole
    // milliseconds.
    sim().clock().advance_ms(3001);
    overlays_set_frame(1);
    ASSERT_TRUE(eventually([&] { return computed() == 2; }));
    ASSERT_TRUE(eventually([&] { return log_.has("overlay framerate: 0fps\n"); }));
    EXPECT_TRUE(log_.has("overlay avg time: 1500msec\n"));
    overlays_hide_all();
    // ~mask & LOG_dbg is zero when debug was already on before the test, so debug logging is
    // turned off only if this test turned it on.
    log_level_disable(~mask & LOG_dbg);
}

} // namespace
