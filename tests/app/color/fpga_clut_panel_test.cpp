// The graded picture on the simulated panel: the controller loads a look
// into the FPGA's screen LUT, the FPGA colours the picture on its way to the
// panel, and the panel shows it; the split view leaves one half of the
// picture without the look. The panel's own correction colours what it
// shows and nothing the FPGA measures.
#include "app/color/fpga_clut_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/color/lut_bypass_mask.h"
#include "app/video/video.h"
#include "brenmar/devices/fpga.h"
#include "sim/models/sim_panel.h"
#include "video_fixture.h"

namespace
{

constexpr int kTop = 40; // first line of the 720-line picture on the panel

// A look of one grade node that takes all colour away.
look_t *monochrome_look()
{
    look_t *look = look_new();
    look_node_t *node = look_node_new(LOOK_NODE_GRADE);
    auto *grade = look_gradenode_new();
    grade->saturation = -100;
    node->payload = grade;
    node->enabled = 1;
    linked_list_append(look->nodes, node);
    return look;
}

int red(uint32_t p) { return static_cast<int>(p >> 16 & 0xff); }
int green(uint32_t p) { return static_cast<int>(p >> 8 & 0xff); }
int blue(uint32_t p) { return static_cast<int>(p & 0xff); }
// How far a pixel is from grey.
int chroma(uint32_t p) { return std::max({red(p), green(p), blue(p)}) - std::min({red(p), green(p), blue(p)}); }

class fpga_clut_panel_test : public video_panel_fixture
{
protected:
    void SetUp() override
    {
        video_panel_fixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(fpga_init(), 0);
        ASSERT_EQ(video_init("FPGA", 1), 0);
        // The camera's test picture, held still so that every dump shows
        // the same frame (the FPGA has not been sent anything yet).
        const std::vector<uint8_t> still = camera_->picture(0);
        std::ofstream(host("/tmp/still.uyvy"), std::ios::binary)
            .write(reinterpret_cast<const char *>(still.data()), static_cast<std::streamsize>(still.size()));
        ASSERT_TRUE(camera_->set_source("/tmp/still.uyvy"));
        ASSERT_EQ(fpga_clut_ctrl_init(), 0);
        ASSERT_EQ(fpga_clut_ctrl_wait_idle(), 0);
        video_enable(1);
    }
    void TearDown() override
    {
        with_clock_running([] { video_enable(0); });
        fpga_clut_ctrl_uninit();
        video_panel_fixture::TearDown();
        fpga_uninit();
    }

    void shown(std::vector<uint32_t> *panel)
    {
        ASSERT_EQ(fpga_clut_ctrl_wait_idle(), 0);
        ASSERT_NO_FATAL_FAILURE(pass_with_frame());
        ASSERT_NO_FATAL_FAILURE(dump(panel));
    }
    static uint32_t at(const std::vector<uint32_t> &panel, int x, int y)
    {
        return panel[static_cast<size_t>(y) * kPanelW + x];
    }
};

TEST_F(fpga_clut_panel_test, ALookGradesThePictureAndTheSplitShowsBoth)
{
    // The identity LUTs of the start leave the bars as the camera sent them.
    std::vector<uint32_t> before;
    ASSERT_NO_FATAL_FAILURE(shown(&before));
    // Bars of 160 pixels: grey, yellow, cyan, green, magenta, red, blue, black.
    const uint32_t yellow = at(before, 240, kTop + 400), cyan = at(before, 400, kTop + 400),
                   blue_bar = at(before, 1040, kTop + 400);
    EXPECT_EQ(yellow, sim_panel_yuv_to_rgb(168, 44, 136));
    EXPECT_EQ(cyan, sim_panel_yuv_to_rgb(145, 147, 44));
    EXPECT_EQ(blue_bar, sim_panel_yuv_to_rgb(28, 212, 120));

    // The monochrome look in the screen slot: the bars turn grey, keeping
    // their brightness order.
    look_t *look = monochrome_look();
    fpga_clut_set_look(FPGA_LUT_SCREEN_PRIMARY, look);
    look_destroy(look);
    std::vector<uint32_t> graded;
    ASSERT_NO_FATAL_FAILURE(shown(&graded));
    for (int x : {240, 400, 560, 720, 880, 1040}) {
        const uint32_t was = at(before, x, kTop + 400), now = at(graded, x, kTop + 400);
        SCOPED_TRACE(x);
        EXPECT_GT(chroma(was), 60);
        EXPECT_LE(chroma(now), 3);
    }
    EXPECT_GT(green(at(graded, 240, kTop + 400)), green(at(graded, 400, kTop + 400)));
    EXPECT_GT(green(at(graded, 400, kTop + 400)), green(at(graded, 1040, kTop + 400)));
    EXPECT_EQ(at(graded, 640, 0), 0u); // the letterbox stays black

    // Split: the left half of the screen without the look, exactly as before,
    // the right half graded.
    lut_bypass_mask_set_width(kPanelW);
    const rect_t left{{0, 0}, {kPanelW / 2, kPanelH}};
    ASSERT_EQ(lut_bypass_mask_add_rect(&left), 1);
    std::vector<uint8_t> mask(FPGA_CLUT_BYPASS_MASK_BYTES);
    ASSERT_EQ(lut_bypass_mask_render(mask.data(), mask.size()), 1);
    fpga_clut_set_lut_bypass(1, mask.data(), static_cast<int>(mask.size()));
    std::vector<uint32_t> split;
    ASSERT_NO_FATAL_FAILURE(shown(&split));
    int differ_left = 0, differ_right = 0;
    for (int y = kTop + 1; y < kTop + 720; ++y) // line 0 carries the frame stamp
        for (int x = 0; x < kPanelW; ++x) {
            if (x < kPanelW / 2)
                differ_left += at(split, x, y) != at(before, x, y);
            else
                differ_right += at(split, x, y) != at(graded, x, y);
        }
    EXPECT_EQ(differ_left, 0);
    EXPECT_EQ(differ_right, 0);

    // Without the bypass the whole picture is graded again.
    fpga_clut_set_lut_bypass(0, nullptr, 0);
    std::vector<uint32_t> whole;
    ASSERT_NO_FATAL_FAILURE(shown(&whole));
    EXPECT_EQ(at(whole, 240, kTop + 400), at(graded, 240, kTop + 400));
}

// A ramp from black to white over the first seven eighths of the width,
// 100 % white after it, as a raw 1280 x 720 picture.
std::string ramp_picture()
{
    std::string frame;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; x += 2) {
            const char luma = static_cast<char>(x >= 1120 ? 235 : 16 + x * 219 / 1120);
            frame += {static_cast<char>(128), luma, static_cast<char>(128), luma};
        }
    return frame;
}

// The OLED's panel correction (Rec.709 on its primaries) against none, as
// the SB panel runs by default: the panel shows the two differently, and
// what the FPGA draws into the captured frame with its exposure tools is
// the same.
TEST_F(fpga_clut_panel_test, ThePanelsCorrectionLeavesTheToolsReadingsAlone)
{
    const std::string ramp = ramp_picture();
    std::ofstream(host("/tmp/ramp.uyvy"), std::ios::binary)
        .write(ramp.data(), static_cast<std::streamsize>(ramp.size()));
    ASSERT_TRUE(camera_->set_source("/tmp/ramp.uyvy"));
    auto luma = [](const std::vector<uint8_t> &f, int x, int y) {
        return f[(static_cast<size_t>(y) * 1280 + x) * 2 + 1];
    };
    auto chroma = [](const std::vector<uint8_t> &f, int x, int y, int which) {
        return f[(static_cast<size_t>(y) * 640 + x / 2) * 4 + (which ? 2 : 0)];
    };
    const struct {
        const char *tool;
        int (*on)(int);
    } tools[] = {
        {"false colour", fpga_enable_false_color_arri},
        {"zebra 1 over 95 %",
         [](int on) -> int { return fpga_zebra1_lower(95) || fpga_zebra1_upper(100) || fpga_zebra1(on); }},
    };
    for (const auto &t : tools) {
        SCOPED_TRACE(t.tool);
        const std::vector<uint8_t> plain = camera_->picture(0);
        ASSERT_EQ(t.on(1), 0);
        std::vector<uint8_t> captured[2];
        std::vector<uint32_t> panel[2];
        const int corrections[2] = {FPGA_CLUT_CORRECTION_NATIVE, FPGA_CLUT_CORRECTION_REC709_OLED};
        for (int i = 0; i < 2; ++i) {
            fpga_clut_screen_set_correction_type(corrections[i]);
            ASSERT_NO_FATAL_FAILURE(shown(&panel[i]));
            captured[i] = camera_->picture(0);
        }
        ASSERT_EQ(t.on(0), 0);
        EXPECT_NE(captured[0], plain) << "the tool draws";
        EXPECT_NE(at(panel[0], 1200, kTop + 360), at(panel[1], 1200, kTop + 360)) << "the panels differ";
        int differ = 0;
        for (size_t i = 0; i < captured[0].size(); ++i)
            differ += captured[0][i] != captured[1][i];
        EXPECT_EQ(differ, 0);
        if (t.on == fpga_enable_false_color_arri) {
            // 100 % white in the "99-100" band's red (studio 63, 102, 240).
            EXPECT_NEAR(luma(captured[1], 1200, 360), 63, 2);
            EXPECT_NEAR(chroma(captured[1], 1200, 360, 0), 102, 2);
            EXPECT_NEAR(chroma(captured[1], 1200, 360, 1), 240, 2);
        }
    }
    fpga_clut_screen_set_correction_type(FPGA_CLUT_CORRECTION_NATIVE);
}

} // namespace
