/*
 * Drives kt9_fb against a simulated display of four framebuffer devices and a simulated console,
 * checking both the requests it issues and the state it leaves behind. kt9_fb_init opens and maps
 * all four planes, sizes them from the OSD and picture sizes, and switches the console to
 * graphics. The other calls then act on the plane chosen by fb_type, and kt9_fb_uninit clears,
 * closes and unmaps the planes and puts the console back in text mode. The module keeps its state
 * between calls, so a second init is refused and the fixture uninits after every test. Failures
 * are injected per device and per request, and the tests check the logged messages and that
 * nothing opened is left behind.
 */
#include <cerrno>
#include <cstring>
#include <linux/fb.h>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "brenmar/display/davinci_fb.h"
#include "brenmar/display/kt9_fb.h"
#include "sim/models/sim_display.h"
#include "sim_fixture.h"

namespace
{

constexpr rect_size_t kOsd = {1280, 800};
// The OSD size, and the 720-line picture that init centres on it.
constexpr rect_size_t k720 = {1280, 720};

class kt9_fb_test : public sim_test
{
protected:
    // kt9_fb state outlives each call, so every test ends with an uninit; otherwise the next
    // test's init would be refused as a second one.
    ~kt9_fb_test() override { kt9_fb_uninit(); }
    sim_display &display() { return *sim_display_of(sim()); }
    sim_tty_device &tty() { return *sim_tty_of(sim()); }
};

// Reads the 32-bit word at the given index through memcpy, so base need not be word aligned.
uint32_t word_at(const void *base, size_t index)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const uint8_t *>(base) + index * 4, 4);
    return w;
}

TEST_F(kt9_fb_test, InitSetsUpTheFourPlanes)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    struct {
        fb_type type;
        int device;
        // virt_h is the frame count times the visible height: 2 frames for OSD, 6 for the picture
        // plane, 2 for blend and 3 for the scope plane.
        uint32_t w, h, virt_h, bpp, nonstd;
        bool blanked;
        // This is the whole mapping. For example, 1280 x 4320 lines x 2 bytes = 11059200 for the
        // six-frame picture plane, and the 4-bit blend plane takes 1280 x 1600 / 2 = 1024000.
        int mem_length;
        uint32_t first_word; // 0 when the plane is left as the driver had it
    } cases[] = {
        {FB_OSD, 0, 1280, 800, 1600, 16, 0, false, 4096000, 0},
        {FB_VIDEO_0, 1, 1280, 720, 4320, 16, 1, false, 11059200, 0x00800080},
        {FB_BLEND, 2, 1280, 800, 1600, 4, 1, false, 1024000, 0x77777777},
        {FB_VIDEO_1, 3, 1280, 720, 2160, 16, 1, true, 5529600, 0x00800080},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.device);
        auto p = display().plane(c.device);
        EXPECT_EQ(p.var.xres, c.w);
        EXPECT_EQ(p.var.xres_virtual, c.w);
        EXPECT_EQ(p.var.yres, c.h);
        EXPECT_EQ(p.var.yres_virtual, c.virt_h);
        EXPECT_EQ(p.var.bits_per_pixel, c.bpp);
        EXPECT_EQ(p.var.nonstd, c.nonstd);
        EXPECT_EQ(p.var.yoffset, 0u);
        EXPECT_EQ(p.blanked, c.blanked);
        EXPECT_EQ(p.open_files, 1);
        EXPECT_EQ(p.mappings, 1);

        int size = 0, w = 0, h = 0, bpp = 0;
        void *mem = kt9_fb_memory(c.type, &size, &w, &h, &bpp);
        ASSERT_EQ(mem, display().memory(c.device));
        EXPECT_EQ(size, c.mem_length);
        EXPECT_EQ(w, static_cast<int>(c.w));
        EXPECT_EQ(h, static_cast<int>(c.h));
        EXPECT_EQ(bpp, static_cast<int>(c.bpp));
        // Checking the first and the last word of the mapping shows the fill reached past the
        // visible frame to the end.
        if (c.first_word) {
            EXPECT_EQ(word_at(mem, 0), c.first_word);
            EXPECT_EQ(word_at(mem, static_cast<size_t>(size) / 4 - 1), c.first_word);
        }
        rect_size_t visible{};
        ASSERT_EQ(kt9_fb_get_size(c.type, &visible), 0);
        EXPECT_EQ(visible.w, static_cast<int>(c.w));
        EXPECT_EQ(visible.h, static_cast<int>(c.h));
    }
    // The picture is centred on the OSD; the scope window is left to its owner.
    EXPECT_EQ(display().plane(1).x, 0u);
    // (800 - 720) / 2 = 40 lines down, and because the widths match, x stays 0.
    EXPECT_EQ(display().plane(1).y, 40u);
    EXPECT_EQ(display().plane(0).bitmap.attenuation_enable, 1);
    EXPECT_EQ(tty().kd_mode(), KD_GRAPHICS);
    EXPECT_EQ(tty().unblanks(), 1);
    // get_size refuses a null output.
    EXPECT_EQ(kt9_fb_get_size(FB_OSD, nullptr), -1);
}

TEST_F(kt9_fb_test, PictureOf1024x768IsCentredOnTheOsd)
{
    ASSERT_EQ(kt9_fb_init(kOsd, {1024, 768}), 0);
    // (1280 - 1024) / 2 = 128 across and (800 - 768) / 2 = 16 down.
    EXPECT_EQ(display().plane(1).x, 128u);
    EXPECT_EQ(display().plane(1).y, 16u);
}

TEST_F(kt9_fb_test, SecondInitChangesNothing)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    display().clear_requests();
    // The refused second init issues no request on any of the four devices and keeps the first
    // picture width, even when given a different picture size.
    EXPECT_EQ(kt9_fb_init(kOsd, {1024, 768}), -114);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(display().requests(n).empty());
    EXPECT_EQ(display().plane(1).var.xres, 1280u);
}

TEST_F(kt9_fb_test, FramesRotateThroughTheVirtualArea)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    auto *base = static_cast<uint8_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, nullptr, nullptr, nullptr));
    // A picture frame is 1280 x 720 x 2 bytes = 1843200, and the plane holds six of them.
    const size_t frame_bytes = 1280u * 720 * 2;

    EXPECT_EQ(kt9_fb_current_frame(FB_VIDEO_0, nullptr, nullptr, nullptr), base);
    EXPECT_EQ(kt9_fb_next_frame(FB_VIDEO_0), base + frame_bytes);

    // Panning to frame 5 sets yoffset to 5 x 720 = 3600. The frame after the last one wraps to
    // frame 0.
    ASSERT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, 5), 0);
    EXPECT_EQ(display().plane(1).var.yoffset, 3600u);
    EXPECT_EQ(kt9_fb_current_frame(FB_VIDEO_0, nullptr, nullptr, nullptr), base + 5 * frame_bytes);
    EXPECT_EQ(kt9_fb_next_frame(FB_VIDEO_0), base);

    ASSERT_EQ(kt9_fb_next_frame_pan(FB_VIDEO_0), 0);
    EXPECT_EQ(display().plane(1).var.yoffset, 0u);

    // The scope plane cycles through its three frames.
    for (uint32_t expected : {720u, 1440u, 0u}) {
        ASSERT_EQ(kt9_fb_next_frame_pan(FB_VIDEO_1), 0);
        EXPECT_EQ(display().plane(3).var.yoffset, expected);
    }

    // Frames outside the plane are refused without a request.
    display().clear_requests();
    // Valid frames are 0-5; -1 and 6 return -1 before any pan request is made.
    EXPECT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, -1), -1);
    EXPECT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, 6), -1);
    EXPECT_EQ(display().request_count(1, FBIOPAN_DISPLAY), 0);

    // The blend plane's frame is the start of its mapping.
    EXPECT_EQ(kt9_fb_current_frame(FB_BLEND, nullptr, nullptr, nullptr),
              kt9_fb_memory(FB_BLEND, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(kt9_fb_test, FailedPanKeepsTheShownFrame)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    ASSERT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, 2), 0);
    void *shown = kt9_fb_current_frame(FB_VIDEO_0, nullptr, nullptr, nullptr);
    display().fail_request(1, FBIOPAN_DISPLAY, EIO);
    // The failed pan to frame 3 names yoffset 3 x 720 = 2160 in its message, and the current frame
    // stays at frame 2.
    EXPECT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, 3), -1);
    EXPECT_TRUE(log_.has("unable to pan framebuffer 2 to 2160: [5] Input/output error\n"));
    EXPECT_EQ(kt9_fb_current_frame(FB_VIDEO_0, nullptr, nullptr, nullptr), shown);
}

TEST_F(kt9_fb_test, ZoomExpansionAndEnableRules)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    display().clear_requests();

    // A zoom of 3 on either axis is refused before any request, while 1 horizontally and 2
    // vertically is passed on.
    EXPECT_EQ(kt9_fb_set_zoom(FB_VIDEO_1, 3, 0), -1);
    EXPECT_EQ(kt9_fb_set_zoom(FB_VIDEO_1, 0, 3), -1);
    EXPECT_EQ(display().request_count(3, FBIO_SETZOOM), 0);
    ASSERT_EQ(kt9_fb_set_zoom(FB_VIDEO_1, 1, 2), 0);
    EXPECT_EQ(display().plane(3).zoom_h, 1u);
    EXPECT_EQ(display().plane(3).zoom_v, 2u);

    // A value of 7 selects the 6/5 vertical expansion, and 0 turns the expansion off.
    ASSERT_EQ(kt9_fb_enable_v_expand(FB_VIDEO_1, 7), 0);
    EXPECT_EQ(display().plane(3).v_expand, static_cast<uint32_t>(V_EXP_6_OVER_5));
    ASSERT_EQ(kt9_fb_enable_v_expand(FB_VIDEO_1, 0), 0);
    EXPECT_EQ(display().plane(3).v_expand, static_cast<uint32_t>(V_EXP_OFF));

    // Enabling what is already enabled issues nothing.
    EXPECT_EQ(kt9_fb_enable(FB_VIDEO_0, 1), 0);
    // Init left VIDEO_0 shown and VIDEO_1 blanked, so these two calls match the current state and
    // issue no blank request.
    EXPECT_EQ(kt9_fb_enable(FB_VIDEO_1, 0), 0);
    EXPECT_EQ(display().request_count(1, FBIOBLANK) + display().request_count(3, FBIOBLANK), 0);
    ASSERT_EQ(kt9_fb_enable(FB_VIDEO_1, 1), 0);
    EXPECT_FALSE(display().plane(3).blanked);
    ASSERT_EQ(kt9_fb_enable(FB_VIDEO_0, 0), 0);
    EXPECT_TRUE(display().plane(1).blanked);

    ASSERT_EQ(kt9_fb_set_orig(FB_VIDEO_1, {100, 60}), 0);
    EXPECT_EQ(display().plane(3).x, 100u);
    EXPECT_EQ(display().plane(3).y, 60u);
}

TEST_F(kt9_fb_test, ClearFillsEveryFrame)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    int size = 0;
    auto *blend = static_cast<uint8_t *>(kt9_fb_memory(FB_BLEND, &size, nullptr, nullptr, nullptr));
    ASSERT_EQ(kt9_fb_clear(FB_BLEND), 0);
    // The blend plane clears to zero bytes across its whole mapping.
    EXPECT_EQ(std::count(blend, blend + size, 0), size);

    auto *video = static_cast<uint8_t *>(kt9_fb_memory(FB_VIDEO_1, &size, nullptr, nullptr, nullptr));
    // Filling with 0x55 first proves that the clear really writes. The picture planes clear to the
    // 0x00800080 word, not to zero.
    std::memset(video, 0x55, static_cast<size_t>(size));
    ASSERT_EQ(kt9_fb_clear(FB_VIDEO_1), 0);
    // The checked words are the first, the middle and the last.
    for (size_t i : {size_t{0}, static_cast<size_t>(size) / 8, static_cast<size_t>(size) / 4 - 1})
        EXPECT_EQ(word_at(video, i), 0x00800080u) << i;
}

TEST_F(kt9_fb_test, InvalidTypeIsRefused)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    // 4 and -1 name no plane, and each of the six calls logs the message once.
    auto bad = static_cast<fb_type>(4);
    rect_size_t size{};
    EXPECT_EQ(kt9_fb_get_size(bad, &size), -1);
    EXPECT_EQ(kt9_fb_current_frame(bad, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(kt9_fb_memory(bad, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(kt9_fb_next_frame(bad), nullptr);
    EXPECT_EQ(kt9_fb_enable(bad, 0), -1);
    EXPECT_EQ(kt9_fb_clear(static_cast<fb_type>(-1)), -1);
    EXPECT_EQ(log_.count("invalid fb type\n"), 6);
}

TEST_F(kt9_fb_test, SetSizeStaysInsideTheMapping)
{
    ASSERT_EQ(kt9_fb_init(kOsd, {1024, 768}), 0);
    // 640 x 480 still keeps three frames, so yres_virtual is 3 x 480 = 1440.
    ASSERT_EQ(kt9_fb_set_size(FB_VIDEO_1, {640, 480}), 0);
    auto p = display().plane(3);
    EXPECT_EQ(p.var.xres, 640u);
    EXPECT_EQ(p.var.yres_virtual, 1440u);
    rect_size_t size{};
    kt9_fb_get_size(FB_VIDEO_1, &size);
    EXPECT_EQ(size.w, 640);

    // Three 1280 x 800 frames do not fit in the 1024 x 768 x 3 mapping.
    display().clear_requests();
    // Three 1280 x 800 frames need 1280 x 2400 x 2 = 6144000 bytes, more than 1024 x 768 x 3 x 2 =
    // 4718592. So set_size fails before any mode request and the width stays 640.
    EXPECT_EQ(kt9_fb_set_size(FB_VIDEO_1, {1280, 800}), -1);
    EXPECT_EQ(display().request_count(3, FBIOPUT_VSCREENINFO), 0);
    EXPECT_EQ(display().plane(3).var.xres, 640u);
}

TEST_F(kt9_fb_test, FailuresOfInitCloseWhatWasOpened)
{
    struct {
        int device;
        unsigned long request; // 0: the open, 1: the mapping
        const char *message;
    } cases[] = {
        {1, 0, "unable to open framebuffer '/dev/fb1': [2] No such file or directory\n"},
        {1, FBIO_SETPOSX, "unable to clear x pos on fb '/dev/fb1': [5] Input/output error\n"},
        {3, FBIOGET_VSCREENINFO, "unable to get framebuffer /dev/fb3 info: [5] Input/output error\n"},
        {0, FBIOPUT_VSCREENINFO,
         "Unable to set video mode on /dev/fb0 to 1280x800 (virt=1280x1600): [5] "
         "Input/output error\n"},
        {0, FBIO_GET_BITMAP_CONFIG_PARAMS, "kt9-fb: failed to get bitmap_config: [5] Input/output error\n"},
        {0, FBIO_SET_BITMAP_CONFIG_PARAMS, "kt9-fb: failed to set bitmap_config: [5] Input/output error\n"},
        {2, FBIOBLANK, "unable to update blanking on '/dev/fb2': [5] Input/output error\n"},
        {2, 1, "Unable to map framebuffer /dev/fb2 (1280x1600x4): [12] Cannot allocate memory\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        log_.clear();
        // Codes 0 and 1 select an open failure or an mmap failure; any other value is an ioctl
        // request number, failed with EIO.
        if (c.request == 0)
            display().fail_open(c.device, ENOENT);
        else if (c.request == 1)
            display().fail_mmap(c.device, ENOMEM);
        else
            display().fail_request(c.device, c.request, EIO);

        EXPECT_EQ(kt9_fb_init(kOsd, k720), -1);
        EXPECT_TRUE(log_.has(c.message));
        // Whichever step fails, all four devices must end up closed and unmapped.
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(display().plane(n).open_files, 0) << n;
            EXPECT_EQ(display().plane(n).mappings, 0) << n;
        }

        // Passing 0 removes each injected failure, so the next case starts with working devices.
        display().fail_open(c.device, 0);
        display().fail_mmap(c.device, 0);
        if (c.request > 1)
            display().fail_request(c.device, c.request, 0);
    }
    // Nothing was left marked initialised.
    EXPECT_EQ(kt9_fb_init(kOsd, k720), 0);
}

TEST_F(kt9_fb_test, CentringFailureNamesThePosition)
{
    display().fail_request(1, FBIO_SETPOSY, EINVAL);
    // The position reset at open fails first with its own message.
    EXPECT_EQ(kt9_fb_init(kOsd, k720), -1);
    EXPECT_TRUE(log_.has("unable to clear y pos on fb '/dev/fb1': [22] Invalid argument\n"));

    // Past the reset, the centring itself fails: (800 - 720) / 2 = 40.
    display().fail_request_after(1, FBIO_SETPOSY, 1, EINVAL);
    log_.clear();
    EXPECT_EQ(kt9_fb_init(kOsd, k720), -1);
    EXPECT_TRUE(log_.has("unable to set y pos on fb to 40\n: [22] Invalid argument\n"));
    // Removes the injected failure so later inits in this test are not affected.
    display().fail_request(1, FBIO_SETPOSY, 0);
}

TEST_F(kt9_fb_test, ConsoleFailuresDoNotFailInit)
{
    tty().fail_open(ENOENT);
    // Console errors are only logged, and init still returns 0.
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    EXPECT_TRUE(log_.has("Unable to open /dev/tty0: [2] No such file or directory\n"));
    kt9_fb_uninit();
    // A console that never opened is not switched back.
    for (const std::string &line : log_.lines())
        EXPECT_NE(line.rfind("Unable to return TTY to text mode", 0), 0u) << line;

    // The console now opens, but both the mode switch and the unblank through TIOCLINUX fail.
    tty().fail_open(0);
    tty().fail_request(KDSETMODE, EPERM);
    tty().fail_request(TIOCLINUX, EPERM);
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    EXPECT_TRUE(log_.has("Unable to force TTY into graphics mode: [1] Operation not permitted\n"));
    EXPECT_TRUE(log_.has("unable to unblank tty: [1] Operation not permitted\n"));
    // With the console open, uninit tries to restore text mode and logs the refusal.
    kt9_fb_uninit();
    EXPECT_TRUE(log_.has("Unable to return TTY to text mode: [1] Operation not permitted\n"));
}

TEST_F(kt9_fb_test, UninitClearsClosesAndReturnsTheConsole)
{
    EXPECT_EQ(kt9_fb_uninit(), 0); // without init: nothing to do
    EXPECT_TRUE(tty().kd_modes().empty());

    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    auto *osd = static_cast<uint8_t *>(kt9_fb_memory(FB_OSD, nullptr, nullptr, nullptr, nullptr));
    std::memset(osd, 0xab, 64);
    // Moving VIDEO_1 away from 0 shows that uninit puts plane positions back to 0.
    ASSERT_EQ(kt9_fb_set_orig(FB_VIDEO_1, {8, 8}), 0);
    ASSERT_EQ(kt9_fb_uninit(), 0);

    // Uninit cleared the OSD to zero and the picture plane to the 0x00800080 word.
    EXPECT_EQ(display().memory(0)[0], 0);
    EXPECT_EQ(word_at(display().memory(1), 0), 0x00800080u);
    for (int n = 0; n < 4; ++n) {
        auto p = display().plane(n);
        EXPECT_EQ(p.open_files, 0) << n;
        EXPECT_EQ(p.mappings, 0) << n;
        EXPECT_EQ(p.x, 0u) << n;
        EXPECT_EQ(p.y, 0u) << n;
    }
    // There is one mode switch each way. A second uninit adds no further switch, and init works
    // again afterwards.
    EXPECT_EQ(tty().kd_modes(), (std::vector<int>{KD_GRAPHICS, KD_TEXT}));
    EXPECT_EQ(kt9_fb_uninit(), 0);
    EXPECT_EQ(tty().kd_modes().size(), 2u);
    EXPECT_EQ(kt9_fb_init(kOsd, k720), 0);
}

// Adds nothing to kt9_fb_test; it only gives the vsync test its own suite name.
class kt9_fb_vsync_test : public kt9_fb_test
{
};

TEST_F(kt9_fb_vsync_test, WaitLastsUntilTheNextFrameOfThePanel)
{
    ASSERT_EQ(kt9_fb_init(kOsd, k720), 0);
    const uint64_t period = sim_display::kFramePeriodNs;
    // Moves the clock to a third of the way into a panel frame: with period P, it steps up to the
    // next multiple of P and then P/3 further.
    sim().clock().advance_ns(period - sim().clock().now_ns() % period + period / 3);
    const uint64_t start = sim().clock().now_ns();
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    // The first wait ends at the next frame boundary, 2P/3 after start, and the second wait ends a
    // full P later.
    EXPECT_EQ(sim().clock().now_ns(), start - period / 3 + period);
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    EXPECT_EQ(sim().clock().now_ns(), start - period / 3 + 2 * period);
    EXPECT_EQ(display().vsyncs(), 2u);

    // An injected EIO on fb0's vsync request makes the wait return -1 and log the error.
    display().fail_request(0, FBIO_WAITFORVSYNC, EIO);
    EXPECT_EQ(kt9_fb_wait_vsync(FB_OSD), -1);
    EXPECT_TRUE(log_.has("framebuffer: unable to wait for vsync: [5] Input/output error\n"));
}

} // namespace
