// What the panel shows of the picture path: the camera's frames, the
// no-signal picture and the colour bars, each read back from a PNG dumped
// over the control channel, with the OSD left fully transparent by a first
// redraw of the widget core.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/fb.h>
#include <map>
#include <string>
#include <vector>

#include "app/video/video.h"
#include "app/video/video_io.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/osdfb.h"
#include "panel_png.h"
#include "sim/models/sim_panel.h"
#include "sim/sim_control.h"
#include "video_fixture.h"

namespace
{

constexpr int kPanelW = video_panel_fixture::kPanelW, kPanelH = video_panel_fixture::kPanelH;
constexpr int kTop = 40; // first line of the 720-line picture on the panel

// A no-signal picture of one colour; at half level it reads (164, 100, 164,
// 100).
constexpr int kImageW = 64, kImageH = 16;
const nosync_image kImage = {"/kt9/graphics/panel-test.uyvy", kImageW, kImageH};

uint32_t word(int u, int y0, int v, int y1) { return static_cast<uint32_t>(u | y0 << 8 | v << 16 | y1 << 24); }

// The panel's colour of pixel 0 or 1 of a UYVY word.
uint32_t rgb_of(uint32_t pair, int pixel)
{
    int y = pixel ? static_cast<int>(pair >> 24) : static_cast<int>((pair >> 8) & 0xff);
    return sim_panel_yuv_to_rgb(y, static_cast<int>(pair & 0xff), static_cast<int>((pair >> 16) & 0xff));
}

uint32_t at(const std::vector<uint32_t> &panel, int x, int y) { return panel[static_cast<size_t>(y) * kPanelW + x]; }

// The panel with `frame` (UYVY, 1280 x 720) in a picture window at 0,40 and
// nothing over it.
std::vector<uint32_t> panel_with_picture(const std::vector<uint8_t> &frame)
{
    sim_panel_planes planes;
    sim_panel_plane &p = planes.fb[1];
    p.mem = frame.data();
    p.capacity = frame.size();
    p.var.xres = p.var.xres_virtual = 1280;
    p.var.yres = p.var.yres_virtual = 720;
    p.var.bits_per_pixel = 16;
    p.y = kTop;
    std::vector<uint32_t> out(static_cast<size_t>(kPanelW) * kPanelH);
    sim_panel_compose(planes, kPanelW, kPanelH, out.data());
    return out;
}

// "" when the panels are equal, else the first pixel that differs.
std::string first_difference(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want)
{
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            char text[80];
            snprintf(text, sizeof(text), "%zu,%zu: 0x%06x, expected 0x%06x", i % kPanelW, i / kPanelW, got[i], want[i]);
            return text;
        }
    return "";
}

// Where the panel is not black: the bounding box, and the pixels.
struct lit_area {
    int x0 = kPanelW, y0 = kPanelH, x1 = -1, y1 = -1;
    int count = 0;
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};

lit_area lit(const std::vector<uint32_t> &panel)
{
    lit_area a;
    for (int y = 0; y < kPanelH; ++y)
        for (int x = 0; x < kPanelW; ++x)
            if (at(panel, x, y) != 0) {
                a.x0 = std::min(a.x0, x);
                a.y0 = std::min(a.y0, y);
                a.x1 = std::max(a.x1, x);
                a.y1 = std::max(a.y1, y);
                ++a.count;
            }
    return a;
}

class video_panel_test : public video_panel_fixture
{
protected:
    void SetUp() override
    {
        video_panel_fixture::SetUp();
        if (HasFatalFailure())
            return;
        std::string image(static_cast<size_t>(kImageW) * kImageH * 2, '\0');
        const uint32_t colour = word(200, 200, 200, 200);
        for (size_t i = 0; i < image.size(); i += 4)
            memcpy(&image[i], &colour, 4);
        write_unit_file(kImage.path, image);
    }
    void TearDown() override
    {
        video_force_nosync(0);
        video_panel_fixture::TearDown();
    }
};

// A camera picture of one colour shows as one colour: no pixel of the
// window (its first two included) differs.
TEST_F(video_panel_test, AFlatCameraPictureShowsNoOddPixel)
{
    const uint32_t grey = word(0x70, 0x80, 0x70, 0x80);
    std::string flat(static_cast<size_t>(1280) * 720 * 2, '\0');
    for (size_t i = 0; i < flat.size(); i += 4)
        memcpy(&flat[i], &grey, 4);
    write_unit_file("/media/flash/flat.uyvy", flat);
    ASSERT_TRUE(camera_->set_source("/media/flash/flat.uyvy"));
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_enable(1);
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    std::vector<uint32_t> panel;
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    const uint32_t want = rgb_of(grey, 0);
    for (int y = kTop; y < kTop + 720; ++y)
        for (int x = 0; x < kPanelW; ++x)
            if (at(panel, x, y) != want)
                FAIL() << x << "," << y << ": " << std::hex << at(panel, x, y) << ", expected " << want;
}

TEST_F(video_panel_test, CameraPictureMovesInsideThe720pWindow)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_enable(1);
    std::vector<uint32_t> shown[2];
    for (auto &panel : shown) {
        uint64_t number = camera_->get_status().frames;
        ASSERT_NO_FATAL_FAILURE(pass_with_frame());
        ASSERT_NO_FATAL_FAILURE(dump(&panel));
        EXPECT_EQ(first_difference(panel, panel_with_picture(camera_->picture(number))), "") << number;
        for (int y : {0, kTop - 1, kTop + 720, kPanelH - 1})
            for (int x : {0, 640, kPanelW - 1})
                EXPECT_EQ(at(panel, x, y), 0u) << x << "," << y; // letterbox
    }
    // Moving: most lines changed, not just the frame stamp in the corner.
    int changed_lines = 0;
    for (int y = kTop; y < kTop + 720; ++y)
        for (int x = 2; x < kPanelW; ++x)
            if (at(shown[0], x, y) != at(shown[1], x, y)) {
                ++changed_lines;
                break;
            }
    EXPECT_GT(changed_lines, 360);
    with_clock_running([] { video_enable(0); });
}

TEST_F(video_panel_test, NoSignalPictureFadesInPlaceAndMoves)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_set_nosync_image(&kImage);
    ASSERT_EQ(sim_control_execute(sim(), "camera signal off"), "signal off\n");
    srand(1); // places are random: the same ones on every run
    video_enable(1);
    // The first wait (200 ms) ends without a frame: the picture is placed.
    ASSERT_NO_FATAL_FAILURE(pass_after_ms(200));

    const uint32_t full = word(200, 200, 200, 200), half = word(164, 100, 164, 100);
    struct {
        int at_ms; // after the picture was placed
        uint32_t pair;
        bool moved;
    } steps[] = {
        {0, 0, false},       // placed at level 0
        {500, half, false},  // fading in
        {2000, full, false}, // held
        {3500, half, false}, // fading out
        {4050, 0, false},    // out
        {4200, 0, true},     // placed elsewhere, level 0
        {4700, half, true},  // fading in there
    };
    int now = 0;
    int x = -1, y = -1;
    for (auto &s : steps) {
        if (s.at_ms > now) {
            ASSERT_NO_FATAL_FAILURE(pass_after_ms(s.at_ms - now)) << s.at_ms;
        }
        now = s.at_ms;
        std::vector<uint32_t> panel;
        ASSERT_NO_FATAL_FAILURE(dump(&panel));
        lit_area a = lit(panel);
        if (!s.pair) {
            EXPECT_EQ(a.count, 0) << s.at_ms;
            continue;
        }
        // The picture alone, whole and unmixed, on black.
        ASSERT_EQ(a.count, kImageW * kImageH) << s.at_ms;
        ASSERT_EQ(a.w(), kImageW) << s.at_ms;
        ASSERT_EQ(a.h(), kImageH) << s.at_ms;
        for (int py = a.y0; py <= a.y1; ++py)
            for (int px = a.x0; px <= a.x1; ++px)
                ASSERT_EQ(at(panel, px, py), rgb_of(s.pair, px & 1)) << s.at_ms << " " << px << "," << py;
        // On even places of the picture window.
        EXPECT_EQ(a.x0 % 2, 0);
        EXPECT_EQ((a.y0 - kTop) % 2, 0);
        EXPECT_GE(a.y0, kTop);
        EXPECT_LE(a.y1, kTop + 719);
        if (x >= 0) {
            bool same = a.x0 == x && a.y0 == y;
            EXPECT_EQ(same, !s.moved) << s.at_ms << ": " << a.x0 << "," << a.y0 << " after " << x << "," << y;
        }
        x = a.x0;
        y = a.y0;
    }
    with_clock_running([] { video_enable(0); });
}

TEST_F(video_panel_test, ForcedNoSignalHidesArrivingFramesUntilLifted)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_set_nosync_image(&kImage);
    video_enable(1);
    video_force_nosync(1);
    // Frames keep coming; each pass draws the no-signal picture at the
    // clock's time, placed by the first.
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    for (int t = 100; t <= 2000; t += 100) {
        ASSERT_TRUE(eventually([&] { return waiting(); }));
        sim().clock().advance_ms(100); // shorter than the wait for a frame
        ASSERT_NO_FATAL_FAILURE(pass_with_frame()) << t;
    }
    std::vector<uint32_t> panel;
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    lit_area a = lit(panel);
    ASSERT_EQ(a.count, kImageW * kImageH);
    EXPECT_EQ(a.w(), kImageW);
    EXPECT_EQ(at(panel, a.x0, a.y0), rgb_of(word(200, 200, 200, 200), 0));

    video_force_nosync(0);
    uint64_t number = camera_->get_status().frames;
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    EXPECT_EQ(first_difference(panel, panel_with_picture(camera_->picture(number))), "");
    with_clock_running([] { video_enable(0); });
}

// Each input has its own no-signal picture, named by the input and sized
// for its text; the wireless inputs share one. Each file is written here in
// a colour of its own, so the panel tells which one is up, and selecting an
// input lifts a forced picture.
TEST_F(video_panel_test, EachInputShowsItsOwnNoSignalPicture)
{
    struct {
        int input;
        const char *file;
        int w, h;
    } inputs[] = {
        {VIDEO_IO_INPUT_SDI, "nosync_sdi.uyvy", 768, 124},
        {VIDEO_IO_INPUT_SDI2, "nosync_sdi2.uyvy", 824, 124},
        {VIDEO_IO_INPUT_HDMI, "nosync_hdmi.uyvy", 816, 124},
        {VIDEO_IO_INPUT_COMPOSITE, "nosync_composite.uyvy", 1018, 124},
        {VIDEO_IO_INPUT_WIRELESS, "nosync_wireless.uyvy", 950, 124},
        {VIDEO_IO_INPUT_SDI_WIRELESS, "nosync_wireless.uyvy", 950, 124},
    };
    // The program runs in /kt9/app; its pictures are "../graphics/...".
    write_unit_file("/kt9/app/.keep", "");
    ASSERT_EQ(plat_chdir("/kt9/app"), 0);
    // A grey of its own per file: (128, Y, 128, Y).
    std::map<std::string, uint32_t> colour_of;
    for (auto &in : inputs) {
        if (colour_of.count(in.file))
            continue;
        const int y = 60 + 20 * static_cast<int>(colour_of.size());
        const uint32_t colour = colour_of[in.file] = word(128, y, 128, y);
        std::string image(static_cast<size_t>(in.w) * in.h * 2, '\0');
        for (size_t i = 0; i < image.size(); i += 4)
            memcpy(&image[i], &colour, 4);
        write_unit_file(std::string("/kt9/graphics/") + in.file, image);
    }
    ASSERT_EQ(video_init("FPGA", 1), 0);
    ASSERT_EQ(sim_control_execute(sim(), "camera signal off"), "signal off\n");
    video_enable(1);
    for (auto &in : inputs) {
        SCOPED_TRACE(in.file);
        video_force_nosync(1);
        // The routing has its own test: with no MSP430 here only the
        // picture is chosen.
        // The change waits for the transfer thread, which may sleep on the
        // clock.
        with_clock_running([&] { video_io_select_input(in.input); });
        EXPECT_EQ(video_nosync_forced(), 0);
        // Placed after a wait without a frame, then faded in and held.
        ASSERT_NO_FATAL_FAILURE(pass_after_ms(200));
        ASSERT_NO_FATAL_FAILURE(pass_after_ms(2000));
        std::vector<uint32_t> panel;
        ASSERT_NO_FATAL_FAILURE(dump(&panel));
        lit_area a = lit(panel);
        EXPECT_EQ(a.w(), in.w);
        EXPECT_EQ(a.h(), in.h);
        EXPECT_EQ(a.count, in.w * in.h);
        EXPECT_EQ(at(panel, a.x0, a.y0), rgb_of(colour_of[in.file], 0));
    }
    plat_chdir("/");
    with_clock_running([] { video_enable(0); });
}

// A NULL image record only forgets the record: the picture loaded last is
// still the one shown without a signal.
TEST_F(video_panel_test, ForgettingTheImageRecordKeepsThePicture)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_set_nosync_image(&kImage);
    video_set_nosync_image(nullptr);
    ASSERT_EQ(sim_control_execute(sim(), "camera signal off"), "signal off\n");
    video_enable(1);
    ASSERT_NO_FATAL_FAILURE(pass_after_ms(200));
    ASSERT_NO_FATAL_FAILURE(pass_after_ms(2000)); // faded in and held
    std::vector<uint32_t> panel;
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    EXPECT_EQ(lit(panel).count, kImageW * kImageH);
    with_clock_running([] { video_enable(0); });
}

TEST_F(video_panel_test, ColourBarsShowExactBandsOverTheCamera)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_enable(1);
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    with_clock_running([] { EXPECT_EQ(video_color_bars_enable(1), 0); });

    // Bands of rows, each a run of segments: width in pixel pairs and
    // colour as (Y, U, V), both pixels of a pair alike (0 for the luminance
    // ramp).
    struct segment {
        int pairs;
        uint32_t pair;
    };
    auto c = [](int y, int u, int v) { return word(u, y, v, y); };
    const uint32_t grey = c(104, 128, 128);
    struct {
        int rows;
        std::vector<segment> segments;
    } bands[] = {
        {420,
         {{82, grey},
          {68, c(180, 128, 128)},
          {68, c(168, 44, 136)},
          {68, c(145, 147, 44)},
          {68, c(133, 63, 52)},
          {68, c(63, 193, 204)},
          {68, c(51, 109, 212)},
          {68, c(28, 212, 120)},
          {82, grey}}},
        {60, {{82, c(180, 154, 16)}, {68, c(31, 153, 105)}, {408, c(180, 128, 128)}, {82, c(32, 240, 118)}}},
        {60, {{82, c(219, 16, 138)}, {68, c(31, 169, 142)}, {408, 0}, {82, c(63, 102, 240)}}},
        {180,
         {{82, c(49, 128, 128)},
          {106, c(16, 128, 128)},
          {136, c(235, 128, 128)},
          {56, c(16, 128, 128)},
          {22, c(12, 128, 128)},
          {22, c(16, 128, 128)},
          {22, c(20, 128, 128)},
          {22, c(16, 128, 128)},
          {22, c(25, 128, 128)},
          {68, c(16, 128, 128)},
          {82, c(49, 128, 128)}}},
    };

    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    std::vector<uint32_t> panel;
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    int y = kTop;
    for (auto &band : bands) {
        for (int row = 0; row < band.rows; ++row, ++y) {
            int x = 0;
            for (auto &s : band.segments) {
                if (!s.pair) {
                    // Grey, rising from black to white.
                    EXPECT_EQ(at(panel, x, y), 0u) << y;
                    EXPECT_EQ(at(panel, x + 2 * s.pairs - 1, y), 0xffffffu) << y;
                    for (int k = 0; k < 2 * s.pairs; ++k, ++x) {
                        uint32_t p = at(panel, x, y);
                        ASSERT_EQ(p & 0xff, (p >> 8) & 0xff) << x << "," << y;
                        ASSERT_EQ(p & 0xff, p >> 16) << x << "," << y;
                        if (k > 0) {
                            ASSERT_GE(p, at(panel, x - 1, y)) << x << "," << y;
                        }
                    }
                    continue;
                }
                for (int k = 0; k < 2 * s.pairs; ++k, ++x)
                    ASSERT_EQ(at(panel, x, y), rgb_of(s.pair, x & 1)) << x << "," << y;
            }
            ASSERT_EQ(x, kPanelW);
        }
    }
    // Two colours known without the conversion: 75 % white, and black.
    EXPECT_EQ(at(panel, 164, kTop), 0xbfbfbfu);
    EXPECT_EQ(at(panel, 164, kTop + 719), 0u);
    for (int x : {0, 640, kPanelW - 1}) {
        EXPECT_EQ(at(panel, x, kTop - 1), 0u);
        EXPECT_EQ(at(panel, x, kTop + 720), 0u);
    }

    // The camera moves on behind the bars; they stay as they are.
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    std::vector<uint32_t> again;
    ASSERT_NO_FATAL_FAILURE(dump(&again));
    EXPECT_EQ(first_difference(again, panel), "");

    // Without the bars the camera's picture is back.
    with_clock_running([] { EXPECT_EQ(video_color_bars_enable(0), 0); });
    uint64_t number = camera_->get_status().frames;
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    ASSERT_NO_FATAL_FAILURE(dump(&panel));
    EXPECT_EQ(first_difference(panel, panel_with_picture(camera_->picture(number))), "");
    with_clock_running([] { video_enable(0); });
}

} // namespace
