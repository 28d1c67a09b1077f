#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/mman.h>
#include <vector>

#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/osdfb.h"
#include "panel_png.h"
#include "screen_lut.h"
#include "sim/models/sim_display.h"
#include "sim/models/sim_msp430.h"
#include "sim/models/sim_panel.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

uint32_t uyvy(int u, int y0, int v, int y1) { return static_cast<uint32_t>(u | y0 << 8 | v << 16 | y1 << 24); }

constexpr uint32_t kWhite = 0xffffff, kGrey = 0x808080, kBlack = 0;
const uint32_t kWhitePair = uyvy(128, 235, 128, 235);
const uint32_t kGreyPair = uyvy(128, 126, 128, 126);
const uint32_t kBlackPair = uyvy(128, 16, 128, 16);

// A plane of w x h pixels (frames x h lines) in memory the test owns.
struct test_plane {
    std::vector<uint8_t> mem;
    sim_panel_plane view;

    test_plane(int w, int h, int bpp, int frames = 1)
    {
        mem.assign(static_cast<size_t>(w) * h * frames * bpp / 8, 0);
        view.mem = mem.data();
        view.capacity = mem.size();
        view.var.xres = view.var.xres_virtual = static_cast<uint32_t>(w);
        view.var.yres = static_cast<uint32_t>(h);
        view.var.yres_virtual = static_cast<uint32_t>(h * frames);
        view.var.bits_per_pixel = static_cast<uint32_t>(bpp);
    }
    void set_word(size_t index, uint32_t w) { std::memcpy(mem.data() + index * 4, &w, 4); }
    void set_rgb565(int x, int y, uint16_t c)
    {
        std::memcpy(mem.data() + (static_cast<size_t>(y) * view.var.xres + x) * 2, &c, 2);
    }
    void set_level(int x, int y, int level)
    {
        uint8_t &b = mem[(static_cast<size_t>(y) * view.var.xres + x) / 2];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xf0) | level) : static_cast<uint8_t>((b & 0x0f) | level << 4);
    }
};

TEST(sim_panel_test, ComposesPictureScopeAndOsd)
{
    constexpr int W = 8, H = 8;
    // The picture: 4 x 2 at (2, 1), shown from its second frame.
    test_plane picture(4, 2, 16, 2);
    picture.set_word(4, kWhitePair);
    picture.set_word(5, kBlackPair);
    picture.set_word(6, kGreyPair);
    picture.set_word(7, kGreyPair);
    picture.view.var.yoffset = 2;
    picture.view.x = 2;
    picture.view.y = 1;
    // The scope plane: 2 x 1 doubled both ways at (4, 6).
    test_plane scope(2, 1, 16);
    scope.set_word(0, kWhitePair);
    scope.view.x = 4;
    scope.view.y = 6;
    scope.view.zoom_h = scope.view.zoom_v = 1;
    // The OSD: red at level 7 on row 0, green at level 3 over the picture's
    // white, level 0 elsewhere.
    test_plane osd(W, H, 16), attr(W, H, 4);
    for (int x = 0; x < W; ++x) {
        osd.set_rgb565(x, 0, 0xf800);
        attr.set_level(x, 0, 7);
    }
    osd.set_rgb565(2, 1, 0x07e0);
    attr.set_level(2, 1, 3);
    osd.set_rgb565(3, 1, 0x07e0); // level 0: not seen

    sim_panel_planes planes;
    planes.fb[0] = osd.view;
    planes.fb[1] = picture.view;
    planes.fb[2] = attr.view;
    planes.fb[3] = scope.view;
    std::vector<uint32_t> out(W * H, 0xdeadbeef);
    sim_panel_compose(planes, W, H, out.data());

    const uint32_t R = 0xff0000, G = 0x91ff91, S = kWhite, _ = kBlack;
    const uint32_t expected[H][W] = {
        {R, R, R, R, R, R, R, R}, {_, _, G, kWhite, _, _, _, _}, {_, _, kGrey, kGrey, kGrey, kGrey, _, _},
        {_, _, _, _, _, _, _, _}, {_, _, _, _, _, _, _, _},      {_, _, _, _, _, _, _, _},
        {_, _, _, _, S, S, S, S}, {_, _, _, _, S, S, S, S},
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(out[static_cast<size_t>(y) * W + x], expected[y][x]) << x << "," << y;

    // Blanked planes are not shown; the scope plane stretches 6/5.
    planes.fb[1].blanked = true;
    planes.fb[0].blanked = true;
    test_plane tall(2, 5, 16);
    for (int row = 0; row < 5; ++row)
        tall.set_word(static_cast<size_t>(row), row == 0 ? kWhitePair : kBlackPair);
    planes.fb[3] = tall.view;
    planes.fb[3].v_expand = true;
    sim_panel_compose(planes, W, H, out.data());
    for (int y = 0; y < H; ++y)
        EXPECT_EQ(out[static_cast<size_t>(y) * W], y < 2 ? kWhite : kBlack) << y;
}

// The panel composed change by change shows what a composition from
// nothing shows, and redoes exactly the lines a change reaches: a line of
// the OSD, a level of the attribute plane, a picture line inside a run of
// equal lines, a pan to a frame that looks the same, a move, a blanking,
// the turned view.
TEST(sim_panel_test, ComposesAgainOnlyTheLinesThatChanged)
{
    constexpr int W = 8, H = 10;
    test_plane picture(4, 6, 16, 2), osd(W, H, 16), attr(W, H, 4);
    for (size_t i = 0; i < 2 * 6 * 2; ++i)
        picture.set_word(i, kGreyPair); // both frames, every line alike
    picture.view.x = 2;
    picture.view.y = 2;
    for (int x = 0; x < W; ++x) {
        osd.set_rgb565(x, 0, 0xf800);
        attr.set_level(x, 0, 7);
    }
    sim_panel_planes planes;
    planes.fb[0] = osd.view;
    planes.fb[1] = picture.view;
    planes.fb[2] = attr.view;
    sim_panel_composer composer(W, H);

    const struct {
        const char *change;
        std::function<void()> apply;
        bool turned;
        int first, end; // lines composed again
    } steps[] = {
        {"first frame", [] {}, false, 0, H},
        {"nothing", [] {}, false, 0, 0},
        {"OSD pixel", [&] { osd.set_rgb565(3, 4, 0x001f); }, false, 4, 5}, // level 0 there: not seen
        {"attribute level", [&] { attr.set_level(3, 4, 4); }, false, 4, 5},
        {"picture line in a run", [&] { picture.set_word(2 * 3, kWhitePair); }, false, 5, 6},
        {"the line after it", [&] { picture.set_word(2 * 4 + 1, kBlackPair); }, false, 6, 7},
        {"pan to a frame alike", [&] { planes.fb[1].var.yoffset = 6; }, false, 5, 7},
        {"picture moved", [&] { planes.fb[1].x = 3; }, false, 0, H},
        {"OSD blanked", [&] { planes.fb[0].blanked = true; }, false, 0, H},
        {"turned", nullptr, true, 0, H}, // the planes as they were
        {"OSD shown, turned", [&] { planes.fb[0].blanked = false; }, true, 0, H},
        {"OSD line 0, turned", [&] { osd.set_rgb565(0, 0, 0x07e0); }, true, H - 1, H},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.change);
        if (step.apply)
            step.apply();
        EXPECT_EQ(composer.take(planes), step.end > step.first && step.apply != nullptr);
        composer.compose(step.turned);
        EXPECT_EQ(composer.changed_first(), step.first);
        EXPECT_EQ(composer.changed_end(), step.end);
        std::vector<uint32_t> fresh(W * H);
        sim_panel_compose(planes, W, H, fresh.data());
        if (step.turned)
            std::reverse(fresh.begin(), fresh.end());
        EXPECT_EQ(composer.frame(), fresh);
    }
}

// The FPGA's screen path colours the video windows where the panel shows
// them: a bypass rectangle of the screen leaves exactly the panel pixels it
// names without the LUT, whatever plane pixel lies there (a zoomed window's
// pixel may straddle its edge) and however the frame is turned; the OSD and
// the black around the windows pass untouched; a new path composes again.
TEST(sim_panel_test, TheScreenPathLiesOnTheScreenPositionsTheMaskNames)
{
    constexpr int W = 16, H = 8;
    const uint32_t grey180 = uyvy(128, 180, 128, 180);
    // The picture: 8 x 4 at (4, 2); the scope window: 2 x 1 doubled both
    // ways at (12, 5); the OSD shows one opaque blue pixel at (6, 3).
    test_plane picture(8, 4, 16), scope(2, 1, 16), osd(W, H, 16), attr(W, H, 4);
    for (size_t i = 0; i < 16; ++i)
        picture.set_word(i, grey180);
    picture.view.x = 4;
    picture.view.y = 2;
    scope.set_word(0, grey180);
    scope.view.x = 12;
    scope.view.y = 5;
    scope.view.zoom_h = scope.view.zoom_v = 1;
    osd.set_rgb565(6, 3, 0x001f);
    attr.set_level(6, 3, 7);
    sim_panel_planes planes;
    planes.fb[0] = osd.view;
    planes.fb[1] = picture.view;
    planes.fb[2] = attr.view;
    planes.fb[3] = scope.view;
    // Grey levels halved, except in x 6..12, y 3..5 of the screen: the
    // scope window's first pixel covers x 12 and 13.
    planes.screen = std::make_shared<const sim_fpga_screen>(std::vector<uint8_t>{},
                                                            screen_wire_lut([](double b, double g, double r) {
                                                                return std::array<double, 3>{b / 2, g / 2, r / 2};
                                                            }),
                                                            true, screen_bypass_mask({{{6, 3}, {7, 3}}}));
    // 180 is 191 on the panel, halved 95 or 96 (the matrix's rounding).
    const uint32_t kGraded = planes.screen->rgb(180, 128, 128, false), kPlain = 0xbfbfbf, kOsdBlue = 0x0000ff;
    ASSERT_LE(std::abs(static_cast<int>(kGraded >> 16) - 95), 1);
    ASSERT_EQ(kGraded & 0xff, kGraded >> 16);
    auto expected = [&](int x, int y) -> uint32_t {
        if (x == 6 && y == 3)
            return kOsdBlue;
        const bool shown = (x >= 4 && x < 12 && y >= 2 && y < 6) || (x >= 12 && y >= 5 && y < 7);
        if (!shown)
            return 0;
        return x >= 6 && x <= 12 && y >= 3 && y <= 5 ? kPlain : kGraded;
    };
    sim_panel_composer composer(W, H);
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        composer.take(planes);
        composer.compose(turned);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t at =
                    turned ? static_cast<size_t>(H - 1 - y) * W + (W - 1 - x) : static_cast<size_t>(y) * W + x;
                EXPECT_EQ(composer.frame()[at], expected(x, y)) << x << "," << y;
            }
    }
    // Another path for the same planes is composed again: without one the
    // panel's own BT.709 shows the grey unchanged.
    planes.screen.reset();
    EXPECT_TRUE(composer.take(planes));
    composer.compose(false);
    EXPECT_EQ(composer.frame()[static_cast<size_t>(2) * W + 4], kPlain);
    EXPECT_EQ(composer.frame()[static_cast<size_t>(6) * W + 15], kPlain);
    EXPECT_FALSE(composer.take(planes));
}

class sim_display_test : public sim_test
{
protected:
    ~sim_display_test() override { kt9_fb_uninit(); }
};

TEST_F(sim_display_test, ScreenshotShowsThePlanesAsThePanelDoes)
{
    ASSERT_EQ(kt9_fb_init({1280, 800}, {1280, 720}), 0);
    // A grey picture on the second frame, shown.
    int w = 0, h = 0;
    auto *frame = static_cast<uint32_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, &w, &h, nullptr));
    std::fill(frame + static_cast<size_t>(w) * h / 2, frame + static_cast<size_t>(w) * h, kGreyPair);
    ASSERT_EQ(kt9_fb_frame_pan(FB_VIDEO_0, 1), 0);
    // The widget core's first redraw: all transparent but an opaque red box.
    std::vector<uint32_t> surface(1280u * 800, 0);
    for (int y = 100; y < 110; ++y)
        for (int x = 200; x < 220; ++x)
            surface[static_cast<size_t>(y) * 1280 + x] = 0xffff0000;
    rect_t all{{0, 0}, {1280, 800}};
    linked_list_t *dirty = linked_list_create();
    linked_list_append(dirty, &all);
    osdfb_render(surface.data(), dirty, 0, 0);
    linked_list_destroy(dirty);

    EXPECT_EQ(sim_control_execute(sim(), "screenshot-raster /tmp/raster.png"), "ok /tmp/raster.png\n");
    std::vector<uint32_t> png;
    ASSERT_TRUE(read_png(host("/tmp/raster.png"), &w, &h, &png));
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 800);
    EXPECT_EQ(png[10u * 1280 + 640], kBlack);     // above the 720-line picture
    EXPECT_EQ(png[40u * 1280 + 640], kGrey);      // its first line
    EXPECT_EQ(png[759u * 1280 + 640], kGrey);     // its last line
    EXPECT_EQ(png[760u * 1280 + 640], kBlack);    // below it
    EXPECT_EQ(png[105u * 1280 + 210], 0xff0000u); // the OSD's box
    EXPECT_EQ(png, sim_display_of(sim())->compose());

    // SB and HB panels hang upside down in the housing: a person sees the
    // frame turned, the box near the bottom right. The OLED panel and an
    // unknown one show it as sent.
    const struct {
        uint8_t recstatus;
        bool turned;
    } mounts[] = {{0x20, true}, {0x40, true}, {0x60, true}, {0x80, false}, {0x00, false}};
    for (const auto &m : mounts) {
        sim_msp430_get(sim())->set_panel(m.recstatus);
        EXPECT_EQ(sim_control_execute(sim(), "screenshot /tmp/panel.png"), "ok /tmp/panel.png\n");
        std::vector<uint32_t> seen;
        ASSERT_TRUE(read_png(host("/tmp/panel.png"), &w, &h, &seen));
        ASSERT_EQ(seen.size(), png.size());
        const int bx = m.turned ? 1279 - 210 : 210, by = m.turned ? 799 - 105 : 105;
        EXPECT_EQ(seen[static_cast<size_t>(by) * 1280 + bx], 0xff0000u) << int(m.recstatus);
        EXPECT_EQ(seen[static_cast<size_t>(m.turned ? 799 - 10 : 10) * 1280 + 640], kBlack) << int(m.recstatus);
        EXPECT_EQ(seen[static_cast<size_t>(m.turned ? 799 - 40 : 40) * 1280 + 640], kGrey) << int(m.recstatus);
        EXPECT_EQ(seen.front(), m.turned ? png.back() : png.front()) << int(m.recstatus);
        EXPECT_EQ(sim_display_of(sim())->mounted_inverted(), m.turned) << int(m.recstatus);
    }
    sim_msp430_get(sim())->set_panel(0x20);

    EXPECT_EQ(sim_control_execute(sim(), "screenshot"), "error: usage: screenshot <file.png>\n");
    EXPECT_EQ(sim_control_execute(sim(), "screenshot-raster a.png b.png"),
              "error: usage: screenshot-raster <file.png>\n");
    EXPECT_EQ(sim_control_execute(sim(), "screenshot /no/such/dir/x.png").rfind("error: cannot create ", 0), 0u);
    // Only PNG names, and nothing but a PNG picture is ever replaced.
    write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n");
    write_unit_file("/media/flash/notes.png", "not a picture\n");
    for (const char *command : {"screenshot /media/flash/kt9.cnf", "screenshot-at-exit /media/flash/kt9.cnf"})
        EXPECT_EQ(sim_control_execute(sim(), command), "error: a screenshot is written only to a name ending in .png\n")
            << command;
    for (const char *command : {"screenshot /media/flash/notes.png", "screenshot-at-exit /media/flash/notes.png"})
        EXPECT_EQ(sim_control_execute(sim(), command),
                  "error: notes.png exists and is not a PNG picture: not replaced\n")
            << command;
    EXPECT_EQ(read_unit_file("/media/flash/kt9.cnf"), "!config.format_version: v2\n");
    EXPECT_EQ(read_unit_file("/media/flash/notes.png"), "not a picture\n");
    EXPECT_EQ(sim_control_execute(sim(), "screenshot /tmp/panel.png"), "ok /tmp/panel.png\n") << "a PNG is replaced";
    EXPECT_NE(sim_control_execute(sim(), "panel").find("fb1: 1280x720 virt 1280x4320 bpp 16 yoffset 720 at 0,40"),
              std::string::npos);
}

TEST_F(sim_display_test, WindowShowsTheFrameOfEachOsdVsync)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(kt9_fb_init({1280, 800}, {1280, 720}), 0);
    auto *osd = static_cast<uint16_t *>(kt9_fb_current_frame(FB_OSD, nullptr, nullptr, nullptr));
    osd[5u * 1280 + 7] = 0xf800;
    auto display = sim_display_of(sim());
    display->set_window(true);
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    SDL_Surface *screen = SDL_GetVideoSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->w, 1280);
    EXPECT_EQ(screen->h, 800);
    auto pixel_at = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, static_cast<uint8_t *>(screen->pixels) + y * screen->pitch + x * 4, 4);
        return p;
    };
    // The window shows the panel as a person sees it: the simulated SB
    // panel hangs upside down, so the pixel sent at (7, 5) is seen at the
    // opposite corner.
    auto seen_at = [&](int x, int y) { return pixel_at(1279 - x, 799 - y); };
    EXPECT_EQ(seen_at(7, 5), SDL_MapRGB(screen->format, 255, 0, 0));
    EXPECT_EQ(seen_at(8, 5), SDL_MapRGB(screen->format, 0, 0, 0));
    EXPECT_EQ(display->presented(), 1u);
    // A still panel is not presented again; a change is, at the next sync.
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    EXPECT_EQ(display->presented(), 1u);
    osd[5u * 1280 + 8] = 0x07e0;
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    EXPECT_EQ(display->presented(), 2u);
    EXPECT_EQ(seen_at(8, 5), SDL_MapRGB(screen->format, 0, 255, 0));
    // A change of the picture alone is shown too; the window's record
    // tells the frames with a change of the OSD apart.
    auto *picture = static_cast<uint32_t *>(kt9_fb_current_frame(FB_VIDEO_0, nullptr, nullptr, nullptr));
    picture[0] = kWhitePair;
    ASSERT_EQ(kt9_fb_wait_vsync(FB_OSD), 0);
    EXPECT_EQ(display->presented(), 3u);
    const sim_display::window_record shown = display->window_shown();
    EXPECT_EQ(shown.frames, 3u);
    EXPECT_EQ(shown.osd_frames, 2u);
    EXPECT_GT(shown.osd_at_ns, 0u);
    EXPECT_NE(
        sim_control_execute(sim(), "panel").find("window: 3 frames shown, 2 with a change of the OSD, the last at "),
        std::string::npos);
    display->set_window(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(sim_display_test, DriverRefusesWhatTheHardwareCannotDo)
{
    auto display = sim_display_of(sim());
    int fd = plat_open("/dev/fb1", O_RDWR);
    ASSERT_GE(fd, 0);
    struct fb_var_screeninfo v {
    };
    ASSERT_EQ(plat_ioctl(fd, FBIOGET_VSCREENINFO, &v), 0);
    // Seven 1280 x 800 frames are more than the node's memory.
    v.yres = 800;
    v.yres_virtual = 800 * 7;
    EXPECT_EQ(plat_ioctl(fd, FBIOPUT_VSCREENINFO, &v), -1);
    EXPECT_EQ(errno, ENOMEM);
    v.yres_virtual = 800 * 6;
    ASSERT_EQ(plat_ioctl(fd, FBIOPUT_VSCREENINFO, &v), 0);
    v.yoffset = 800 * 5 + 1;
    EXPECT_EQ(plat_ioctl(fd, FBIOPAN_DISPLAY, &v), -1);
    EXPECT_EQ(errno, EINVAL);
    struct zoom_params zoom {
        1, 3, 0
    };
    EXPECT_EQ(plat_ioctl(fd, FBIO_SETZOOM, &zoom), -1);
    struct vpbe_bitmap_config_params bitmap {
    };
    EXPECT_EQ(plat_ioctl(fd, FBIO_GET_BITMAP_CONFIG_PARAMS, &bitmap), -1); // a video window
    EXPECT_EQ(plat_mmap(nullptr, display->capacity(1) + 1, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
    uint32_t crtc = 1;
    EXPECT_EQ(plat_ioctl(fd, FBIO_WAITFORVSYNC, &crtc), -1);
    EXPECT_EQ(errno, ENODEV);
    plat_close(fd);
}

} // namespace
