// kt9_app on the simulator driven through its event pipe and control
// channel: a factory reset answered with "Previous" leaves the
// configuration file as it was, the lock swallows the wheel and says
// "Locked", the tally input draws the red frame and lights the LED, and
// "exit" ends the program even while it is locked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_process.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

// The program runs in real time: a window in which something must not
// happen, or in which it has had the chance to.
void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool is_red(uint32_t p) { return ((p >> 16) & 0xff) > 0xc0 && ((p >> 8) & 0xff) < 0x40 && (p & 0xff) < 0x40; }

// The tally frame: red along the top and left edges of the panel.
bool tally_frame(const panel_shot &s)
{
    return s.count(0, 0, s.w, 4, is_red) > s.w / 2 && s.count(0, 100, 4, 700, is_red) > 500;
}

TEST(controls_process_test, ResetLockAndTallyOnTheRunningMonitor)
{
    temp_dir dir;
    // A first start (on a monitor of its own) writes the whole
    // configuration; the user's settings are then one changed line in it.
    const std::string first_root = dir.path() + "/first";
    fs::create_directories(first_root + "/.sim");
    {
        app_process first(KT9_APP_PATH, first_root);
        ASSERT_TRUE(first.start());
        for (int i = 0; i < 100 && !fs::exists(first_root + "/media/flash/kt9.cnf"); ++i)
            wait_ms(100);
        ASSERT_EQ(first.stop().status, 0);
    }
    const std::string root = dir.path() + "/root";
    fs::create_directories(root + "/.sim");
    fs::create_directories(root + "/media/flash");
    std::string config = read_host_file(first_root + "/media/flash/kt9.cnf");
    const size_t at = config.find("opt.battery_meter.on: 0");
    ASSERT_NE(at, std::string::npos) << config;
    config.replace(at, 23, "opt.battery_meter.on: 1");
    std::ofstream(root + "/media/flash/kt9.cnf") << config;

    app_process app(KT9_APP_PATH, root, {}, {"--console", "-d"});
    ASSERT_TRUE(app.start());
    // Start-up is over once the chip is told so; the main loop follows.
    ASSERT_NE(app.control("msp430", "booting: no").find("leds: 00"), std::string::npos);
    wait_ms(1000);
    const std::string before = read_host_file(root + "/media/flash/kt9.cnf");
    ASSERT_EQ(before, config);

    // Factory reset, then "Previous" (the default option).
    app.control("factory-reset", "");
    wait_ms(500);
    app.control("wheel push", "");
    app.control("wheel release", "");
    wait_ms(3500);
    EXPECT_EQ(read_host_file(root + "/media/flash/kt9.cnf"), before);

    // Tally on: the frame and the LED.
    app.control("tally 1", "");
    panel_shot shot;
    EXPECT_TRUE(app.screen_until(tally_frame, &shot));
    EXPECT_NE(app.control("msp430", "leds: 04").find("leds: 04"), std::string::npos);

    // Locked: the wheel is swallowed and the notice shows.
    app.control("lock 1", "");
    wait_ms(500);
    app.control("wheel right", "");
    wait_ms(300);
    // Exit is no user input: it ends the program even now.
    process_result r = app.stop();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("confirm_ctrl: presenting \"Factory Reset\""), std::string::npos) << log;
    EXPECT_NE(log.find("lock-ctrl: locked\n"), std::string::npos) << log;
    EXPECT_NE(log.find("KT9 app all done"), std::string::npos) << log;
    // The settings survived the whole run.
    const std::string after = read_host_file(root + "/media/flash/kt9.cnf");
    EXPECT_NE(after.find("opt.battery_meter.on: 1"), std::string::npos) << after;
}

} // namespace
