// kt9_app on the simulator as a person sees it: the picture between the
// letterbox bars, the development-mode dialog and the terminal message,
// proved by panel screenshots taken over the control channel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

bool bars_and_picture(const panel_picture &p)
{
    // Black bars of 40 lines at the top and bottom, the camera's picture
    // (never all black) between them.
    return p.count(0, 0, kPanelW, 40, 0) == kPanelW * 40 && p.count(0, 760, kPanelW, 800, 0) == kPanelW * 40 &&
           p.count(0, 40, kPanelW, 760, 0, 8) < kPanelW * 720 / 2;
}

TEST_F(gui_process_test, ThePictureShowsBetweenTheLetterboxBars)
{
    start({});
    panel_picture shot;
    EXPECT_TRUE(screen_until(bars_and_picture, &shot));
    process_result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(gui_process_test, DevelopmentModeDialogIsDismissedByTheWheel)
{
    start({"--dev"});
    // The dialog: its green "Dismiss" button in the middle of the screen.
    auto dialog = [](const panel_picture &p) { return p.count(400, 250, 880, 560, 0x20a200, 8) > 1000; };
    panel_picture shot;
    ASSERT_TRUE(screen_until(dialog, &shot));
    control("wheel push");
    control("wheel release");
    EXPECT_TRUE(screen_until([&](const panel_picture &p) { return !dialog(p) && bars_and_picture(p); }, &shot));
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
