// kt9_app on the simulator with a screen look in its configuration: the
// look is restored at start-up, reaches the FPGA's screen LUT, darkens the
// picture on the panel and is named by the badge; once the look has gone
// from the store the program still starts, says why the look is missing,
// and keeps the configuration for a later start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app_session.h"
#include "look_files.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

// The screen LUT's line of the "fpga" command.
std::string screen_lut(const std::string &fpga)
{
    const size_t at = fpga.find("fpga: lut 0:");
    return at == std::string::npos ? "" : fpga.substr(at, fpga.find('\n', at) - at);
}

int red_of(uint32_t p) { return (p >> 16) & 0xff; }

// The brightest red of a line of the picture through the colour bars (75 %
// white, yellow, magenta and red reach it). The bars move, so the line is
// measured whole.
int white_bar(const panel_shot &s)
{
    int top = 0;
    for (int x = 0; x < s.w; ++x)
        top = std::max(top, red_of(s.at(x, 600)));
    return top;
}

// Grey text of the badge in the strip above the picture, left of the
// middle.
int badge_text(const panel_shot &s)
{
    return s.count(50, 0, 600, 40, [](uint32_t p) { return red_of(p) > 60 && red_of(p) < 200; });
}

TEST(look_ctrl_process_test, ScreenLookIsRestoredAtStartAndItsLossIsSurvived)
{
    app_session app;
    app.write_unit_file("/media/flash/looks/copied/Dark.cube", cube_text(17, 0.5));
    const std::string config = "!config.format_version: v2\n"
                               "!config.user_tag: kt9-config-v3\n"
                               "look.screen.set: 1\n"
                               "look.screen.type: 'lut'\n"
                               "look.screen.path: 'internal_copied/Dark.cube'\n"
                               "opt.luts_info_display.on: 1\n";
    app.write_unit_file("/media/flash/kt9.cnf", config);

    panel_shot graded, plain;
    std::string graded_lut;
    {
        ASSERT_TRUE(app.start({"--console"}, {"KT9_SIM_CAMERA_SOURCE=bars"})) << app.log();
        // The picture darkens once the FPGA has the look's LUT.
        EXPECT_TRUE(app.screenshot_until(
            [](const panel_shot &s) { return badge_text(s) > 50 && white_bar(s) > 0 && white_bar(s) < 150; }, &graded));
        graded_lut = screen_lut(app.ask("fpga", "fpga: lut 0: 3281 bytes"));
        process_result r = app.stop();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("subsystem init: looks...\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("look-ctrl: failed"), std::string::npos) << r.err;
    }

    // The look goes from the store; the configuration still names it.
    fs::remove(app.host("/media/flash/looks/copied/Dark.cube"));
    {
        ASSERT_TRUE(app.start({"--console"}, {"KT9_SIM_CAMERA_SOURCE=bars"})) << app.log();
        std::string plain_lut = screen_lut(app.ask("fpga", "fpga: lut 0: 3281 bytes"));
        EXPECT_TRUE(app.screenshot_until([](const panel_shot &s) { return white_bar(s) > 0; }, &plain));
        process_result r = app.stop();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("KT9 app ready"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("look-ctrl: failed to load 'internal_copied/Dark.cube'\n"), std::string::npos) << r.err;
        EXPECT_NE(plain_lut, graded_lut) << "the FPGA held the look's LUT before";
    }
    EXPECT_LT(white_bar(graded) * 10, white_bar(plain) * 7)
        << "graded " << white_bar(graded) << ", plain " << white_bar(plain);
    EXPECT_GT(badge_text(graded), 50) << "the badge names the look";
    EXPECT_EQ(badge_text(plain), 0) << "no look, no name";

    // A later start, with the card or the look back, finds the look again.
    const std::string kept = app.read_unit_file("/media/flash/kt9.cnf");
    EXPECT_NE(kept.find("look.screen.path: 'internal_copied/Dark.cube'\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("look.screen.set: 1\n"), std::string::npos) << kept;
}

} // namespace
