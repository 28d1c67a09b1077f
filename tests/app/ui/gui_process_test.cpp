// kt9_app on the simulator as a person sees it: every line of the picture
// of each input size between the letterbox bars, and its still; the
// development-mode dialog and the terminal message, proved by panel
// screenshots taken over the control channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app_session.h"

namespace
{

constexpr int kPanelW = 1280, kPanelH = 800;

using panel_picture = panel_shot;

class gui_process_test : public ::testing::Test
{
protected:
    void sim_file(const std::string &name, const std::string &content)
    {
        app_.write_unit_file("/.sim/" + name, content);
    }

    // Without --console the ready line goes to the system log only: the
    // first screenshot waits for the control channel instead.
    void start(const std::vector<std::string> &args) { ASSERT_TRUE(app_.start(args, {}, "")); }

    void control(const std::string &line) { ASSERT_FALSE(app_.ask(line).empty()) << line; }

    // Panel screenshots until `ok` holds for one.
    bool screen_until(const std::function<bool(const panel_picture &)> &ok, panel_picture *last)
    {
        return app_.screenshot_until([&](const panel_picture &p) { return p.w == kPanelW && p.h == kPanelH && ok(p); },
                                     last);
    }

    process_result finish() { return app_.stop(); }

    app_session app_;
};

// The camera's moving bars (never all black) fill the screen: without a
// video standard the picture is 1280 x 800.
bool picture_shown(const panel_picture &p) { return p.count(0, 0, kPanelW, kPanelH, 0, 8) < kPanelW * kPanelH / 2; }

// A camera picture whose edges show: studio grey with its first and last
// three lines white, a white block in its top left eighth (its way up) and
// a patch of one colour in the middle.
constexpr int kEdgeLines = 3;
constexpr int kGrey = 126, kWhite = 235;
constexpr double kPatchRgb[3] = {200, 120, 60};

struct ycbcr {
    int y, cb, cr;
};

// The patch's colour as the camera sends it: studio-range BT.709.
ycbcr patch_ycbcr()
{
    const double r = kPatchRgb[0] / 255, g = kPatchRgb[1] / 255, b = kPatchRgb[2] / 255;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * (b - y) / 1.8556)),
            static_cast<int>(std::lround(128 + 224 * (r - y) / 1.5748))};
}

// The RGB of a studio-range BT.709 colour, in the monitor's 8-bit fixed
// point: the camera's picture as the monitor reads it.
void rgb_of(const ycbcr &c, int rgb[3])
{
    const int l = 298 * (c.y - 16), u = c.cb - 128, v = c.cr - 128;
    rgb[0] = std::clamp((l + 459 * v + 128) >> 8, 0, 255);
    rgb[1] = std::clamp((l - 55 * u - 136 * v + 128) >> 8, 0, 255);
    rgb[2] = std::clamp((l + 541 * u + 128) >> 8, 0, 255);
}

std::string marked_picture(int w, int h)
{
    const ycbcr patch = patch_ycbcr();
    std::string frame;
    frame.reserve(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            const bool edge = y < kEdgeLines || y >= h - kEdgeLines, corner = x < w / 8 && y < h / 8;
            const bool in_patch = x >= 3 * w / 8 && x < 5 * w / 8 && y >= 3 * h / 8 && y < 5 * h / 8;
            if (in_patch && !edge) {
                frame += {static_cast<char>(patch.cb), static_cast<char>(patch.y), static_cast<char>(patch.cr),
                          static_cast<char>(patch.y)};
                continue;
            }
            const char luma = static_cast<char>(edge || corner ? kWhite : kGrey);
            frame += {'\x80', luma, '\x80', luma};
        }
    return frame;
}

// A JPEG file decoded to RGB; width 0 when it cannot be read.
struct still_picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

struct jpeg_failure {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

still_picture decode_still(const std::string &file)
{
    still_picture out;
    jpeg_decompress_struct d;
    jpeg_failure err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        longjmp(static_cast<jpeg_failure *>(static_cast<void *>(c->err))->jump, 1);
    };
    jpeg_create_decompress(&d);
    if (setjmp(err.jump) == 0) {
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(file.data()), file.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&d);
        out.w = static_cast<int>(d.output_width);
        out.h = static_cast<int>(d.output_height);
        out.rgb.resize(static_cast<size_t>(out.w) * out.h * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out.rgb[static_cast<size_t>(d.output_scanline) * out.w * 3];
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
    } else {
        out = {};
    }
    jpeg_destroy_decompress(&d);
    return out;
}

struct input_size {
    const char *name;
    const char *input;      // nullptr: the default (the FPGA's)
    const char *standard;   // nullptr: none chosen
    int source_w, source_h; // the camera's picture
    int w, h;               // the picture as shown
    const char *panel;
};

class input_size_process_test : public gui_process_test, public ::testing::WithParamInterface<input_size>
{
};

// The picture of each input size is shown whole, the letterbox bars only
// where it leaves lines of the screen; the still of it has its size, its
// way up and the camera's colours.
TEST_P(input_size_process_test, EveryLineShowsAndTheStillIsTaken)
{
    const input_size &c = GetParam();
    sim_file("msp430.conf", std::string("panel ") + c.panel + "\n");
    app_.write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
                                                 "!config.user_tag: kt9-config-v3\n"
                                                 "sk.1.id: 'func_image_capture'\n");
    app_.write_unit_file("/tmp/marked.uyvy", marked_picture(c.source_w, c.source_h));
    std::vector<std::string> args = {"--console", "--debug", "--nofadeout"};
    if (c.input)
        args.insert(args.end(), {"--videoin", c.input});
    if (c.standard)
        args.insert(args.end(), {"--videostd", c.standard});
    ASSERT_TRUE(app_.start(args, {"KT9_SIM_CAMERA_SOURCE=/tmp/marked.uyvy"})) << app_.log();

    // As seen: the picture centred, its first and last lines white from
    // edge to edge, grey a few lines in, black above and below it.
    const int top = (kPanelH - c.h) / 2, left = (kPanelW - c.w) / 2, bottom = top + c.h;
    // The panel shows the picture through its own correction: the OLED's
    // drives 100 % white short in blue, towards its white point.
    const int tolerance = std::string(c.panel) == "oled" ? 12 : 8;
    auto whole = [&](const panel_picture &p) {
        const int white_lines = 2;
        return p.count(left, top, left + c.w, top + white_lines, 0xffffff, tolerance) == c.w * white_lines &&
               p.count(left, bottom - white_lines, left + c.w, bottom, 0xffffff, tolerance) == c.w * white_lines &&
               p.count(left + c.w / 2, top + 4, left + c.w, top + 5, 0x7f7f7f, tolerance) == c.w / 2 &&
               p.count(left + c.w / 2, bottom - 5, left + c.w, bottom - 4, 0x7f7f7f, tolerance) == c.w / 2 &&
               p.count(0, 0, kPanelW, top, 0) == kPanelW * top &&
               p.count(0, bottom, kPanelW, kPanelH, 0) == kPanelW * (kPanelH - bottom);
    };
    panel_picture shot;
    EXPECT_TRUE(screen_until(whole, &shot)) << app_.log();

    control("sdcard insert");
    ASSERT_TRUE(app_.wait_for_log("sdcard: mounted\n")) << app_.log();
    ASSERT_TRUE(app_.event("button-1-press"));
    ASSERT_TRUE(app_.event("button-1-release"));
    ASSERT_TRUE(app_.wait_for_log("image-save: save time")) << app_.log();
    const still_picture still = decode_still(read_host_file(app_.root() + "/.sim/sdcard/Image-1.jpg"));
    ASSERT_EQ(still.w, c.w);
    ASSERT_EQ(still.h, c.h);
    // Studio white and grey (235, 126) in full range.
    auto luma_near = [&](int x, int y, int want) {
        const uint8_t *p = still.at(x, y);
        return std::abs(p[0] - want) <= 3 && std::abs(p[1] - want) <= 3 && std::abs(p[2] - want) <= 3;
    };
    // The edge lines, the block at the top left and grey in the other
    // corners: every line, upright.
    for (int y : {0, 1, c.h - 2, c.h - 1})
        EXPECT_TRUE(luma_near(3 * c.w / 4, y, 255)) << "line " << y;
    EXPECT_TRUE(luma_near(c.w / 16, c.h / 16, 255));
    for (auto [x, y] : {std::pair{c.w - c.w / 16, c.h / 16}, {c.w / 16, c.h - c.h / 16}})
        EXPECT_TRUE(luma_near(x, y, 128)) << x << "," << y;
    int want[3];
    rgb_of(patch_ycbcr(), want);
    const uint8_t *patch = still.at(c.w / 2, c.h / 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(patch[i], want[i], 1) << "channel " << i;

    process_result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

const input_size kInputSizes[] = {
    // The component input without a standard is 1280 x 800.
    {"Lines800", "component", nullptr, 1280, 800, 1280, 800, "sb"},
    {"Lines768", nullptr, "1024X768", 1024, 768, 1024, 768, "hb"},
    {"Lines720", nullptr, "720P", 1280, 720, 1280, 720, "sb"},
    {"Interlaced1080", nullptr, "1080I", 1920, 1080, 1280, 720, "hb"},
    // The OLED panel's own colour correction stays out of the still.
    {"Lines800Oled", "component", nullptr, 1280, 800, 1280, 800, "oled"},
    {"Lines768Oled", nullptr, "1024X768", 1024, 768, 1024, 768, "oled"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, input_size_process_test, ::testing::ValuesIn(kInputSizes),
                         [](const ::testing::TestParamInfo<input_size> &i) { return std::string(i.param.name); });

TEST_F(gui_process_test, DevelopmentModeDialogIsDismissedByTheWheel)
{
    start({"--dev"});
    // The dialog: its green "Dismiss" button in the middle of the screen.
    auto dialog = [](const panel_picture &p) { return p.count(400, 250, 880, 560, 0x20a200, 8) > 1000; };
    panel_picture shot;
    ASSERT_TRUE(screen_until(dialog, &shot));
    control("wheel push");
    control("wheel release");
    EXPECT_TRUE(screen_until([&](const panel_picture &p) { return !dialog(p) && picture_shown(p); }, &shot));
    process_result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(gui_process_test, WithoutTheMSP430TheTerminalMessageShowsAndExitStillWorks)
{
    sim_file("msp430.conf", "present 0\n");
    start({"--console"});
    // "Oops." in red at the bottom of the screen, over the dimmed picture.
    // Without the MSP430 the panel type cannot be read, so nothing turns the
    // display for the SB panel, which hangs upside down: the line is seen
    // turned over at the top.
    auto oops = [](const panel_picture &p) { return p.count(0, 40, kPanelW, 150, 0xff0000, 40) > 100; };
    panel_picture shot;
    EXPECT_TRUE(screen_until(oops, &shot));
    process_result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("MSP430 init failed\n"), std::string::npos) << "errors go to standard error";
    EXPECT_NE(r.out.find("sysmsg: terminal set\n"), std::string::npos);
    EXPECT_NE(r.out.find("KT9 app all done\n"), std::string::npos);
}

TEST_F(gui_process_test, RecoveryNoticeForAnImageEngineInRecoveryMode)
{
    sim_file("fpga.conf", "golden 1\n");
    start({});
    auto dialog = [](const panel_picture &p) { return p.count(400, 250, 880, 560, 0x20a200, 8) > 1000; };
    panel_picture shot;
    EXPECT_TRUE(screen_until(dialog, &shot));
    process_result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
