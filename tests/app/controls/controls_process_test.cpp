// kt9_app on the simulator driven through its event pipe and control
// channel as a user at the unit would: a factory reset answered with
// "Previous" leaves the configuration file as it was, the tally input draws
// the red frame and lights the LED, the lock swallows the wheel and says
// "Locked", a smart key captures a still to the SD card, and the firmware
// update reached through the main menu asks with the bundle's versions,
// writes the upgrade request and reboots. "exit" ends the program even
// while it is locked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_session.h"
#include "fixture_tools.h"
#include "jpeg_models.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

// The tally frame: red along the top and left edges of the panel.
bool tally_frame(const panel_shot &s)
{
    return s.count(0, 0, s.w, 4, 0xff0000, 0x3f) > s.w / 2 && s.count(0, 100, 4, 700, 0xff0000, 0x3f) > 500;
}

// The "Locked" notice: its white padlock in the middle of the screen.
bool padlock(const panel_shot &s) { return s.count(614, 342, 666, 410, 0xffffff, 8) > 2000; }

// An update bundle whose version blob says "2.0|y", made with dtc.
std::string bundle_2_0(const std::string &dir)
{
    const std::string inner =
        dtc_blob(dir, "inner.dtb", "/dts-v1/;\n/ {\n    version_blob { data = [32 2e 30 7c 79]; };\n};\n");
    write_host_file(dir + "/inner.bin", inner);
    return dtc_blob(dir, "outer.dtb", "/dts-v1/;\n/ {\n    update_bundle { data = /incbin/(\"inner.bin\"); };\n};\n");
}

class controls_process_test : public ::testing::Test
{
protected:
    // One event at a time, each taken by the main loop before the next.
    void input(const std::string &name, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            const int seen = app_.log_count("event: user-input: " + name + "\n");
            ASSERT_TRUE(app_.event(name)) << name;
            ASSERT_TRUE(app_.wait_for_log("event: user-input: " + name + "\n", seen + 1)) << name << app_.log();
        }
    }
    // The configuration a first start writes, with the user's changes: the
    // battery meter on, key 7 bound to the crosshair and key 8 to a look
    // (each with the details the smart keys keep for it).
    std::string user_config()
    {
        app_session first;
        EXPECT_TRUE(first.start({"--console"}));
        EXPECT_TRUE(first.until([&] { return fs::exists(first.host("/media/flash/kt9.cnf")); }));
        EXPECT_EQ(first.stop().status, 0);
        std::string config = first.read_unit_file("/media/flash/kt9.cnf");
        const size_t at = config.find("opt.battery_meter.on: 0");
        EXPECT_NE(at, std::string::npos) << config;
        if (at != std::string::npos)
            config.replace(at, 23, "opt.battery_meter.on: 1");
        const size_t keys = config.find("sk.7.id: ");
        const size_t after = config.find("sk.9.id: ");
        EXPECT_LT(keys, after) << config;
        if (keys < after)
            config.replace(keys, after - keys,
                           "sk.7.id: 'func_crosshair'\n"
                           "sk.7.details.crosshair_setting: 'small'\n"
                           "sk.7.details.crosshair_color: '0x808080'\n"
                           "sk.7.details.crosshair_opacity: 100\n"
                           "sk.8.id: 'look'\n"
                           "sk.8.details.path: 'default_log_correction/LogC.lut'\n"
                           "sk.8.details.type: 'lut'\n"
                           "sk.8.details.target: 'screen'\n"
                           "sk.8.details.name: 'Log C'\n"
                           "sk.8.details.location_name: 'Log Correction'\n");
        return config;
    }

    app_session app_;
};

TEST_F(controls_process_test, ResetTallyLockCaptureAndUpgradeOnTheRunningMonitor)
{
    KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
    temp_dir work;
    const std::string bundle = bundle_2_0(work.path());
    ASSERT_FALSE(bundle.empty());
    const std::string config = user_config();
    app_.write_unit_file("/media/flash/kt9.cnf", config);
    app_.write_unit_file("/etc/kt9-version", "1.4|x\n");
    app_.write_unit_file("/var/tmp/usb/kt9-update.bin", bundle);
    ASSERT_TRUE(app_.start({"--console", "--nofadeout", "-d"})) << app_.log();
    // Start-up is over once the chip is told so; the main loop follows.
    ASSERT_NE(app_.ask("msp430", "booting: no").find("leds: 00"), std::string::npos);
    // Longer than the store waits after a change: a start changes nothing.
    ASSERT_TRUE(app_.advance_ms(3000));
    const std::string before = app_.read_unit_file("/media/flash/kt9.cnf");
    ASSERT_EQ(before, config);

    // Factory reset, then "Previous" (the default option): nothing is
    // stored in the time the store would take.
    app_.ask("factory-reset");
    ASSERT_TRUE(app_.wait_for_log("confirm_ctrl: presenting \"Factory Reset\"")) << app_.log();
    app_.ask("wheel push");
    app_.ask("wheel release");
    ASSERT_TRUE(app_.wait_for_log("event: user-input: release\n")) << app_.log();
    ASSERT_TRUE(app_.advance_ms(3000));
    EXPECT_EQ(app_.read_unit_file("/media/flash/kt9.cnf"), before);

    // Tally on: the frame and the LED.
    app_.ask("tally 1");
    panel_shot shot;
    EXPECT_TRUE(app_.screenshot_until(tally_frame, &shot));
    EXPECT_NE(app_.ask("msp430", "leds: 04").find("leds: 04"), std::string::npos);
    app_.ask("tally 0");

    // Locked: the notice shows, and the wheel is swallowed (it would open
    // the smart keys). A turn once the notice has gone puts it up again.
    app_.ask("lock 1");
    ASSERT_TRUE(app_.wait_for_log("lock-ctrl: locked\n")) << app_.log();
    EXPECT_TRUE(app_.screenshot_until(padlock, &shot));
    // It shows for 1.5 s, then fades for 0.2 s; a turn while it fades
    // puts up no second one.
    ASSERT_TRUE(app_.advance_ms(2000));
    ASSERT_TRUE(app_.screenshot("/tmp/unlocked-gone.png", &shot));
    EXPECT_FALSE(padlock(shot));
    app_.ask("wheel right");
    EXPECT_TRUE(app_.screenshot_until(padlock, &shot, 1000));
    ASSERT_TRUE(app_.advance_ms(500));
    EXPECT_EQ(app_.log().find("menu: set active controller: smart"), std::string::npos);
    // Start-up logs "unlocked" too: the wheel below would be swallowed if
    // it came before this one.
    const int unlocked = app_.log_count("lock-ctrl: unlocked\n");
    app_.ask("lock 0");
    ASSERT_TRUE(app_.wait_for_log("lock-ctrl: unlocked\n", unlocked + 1)) << app_.log();

    // Capture: the card in, the smart keys opened by the wheel, the second
    // page, and its fifth key ("Image Capture", key 13 of the defaults).
    app_.ask("sdcard insert");
    ASSERT_FALSE(app_.ask("state", "/media/sdcard").empty()) << "the card is mounted";
    input("scroll-right");
    ASSERT_TRUE(app_.wait_for_log("menu: set active controller: smart")) << app_.log();
    input("scroll-right");
    ASSERT_TRUE(app_.wait_for_log("menu-smart: advanced to page: 2")) << app_.log();
    input("button-5-press");
    input("button-5-release");
    ASSERT_TRUE(app_.wait_for_log("executing action 'image_capture'")) << app_.log();
    ASSERT_TRUE(app_.wait_for_log("image-save: save time")) << app_.log();
    const std::string jpeg = read_host_file(app_.host("/.sim/sdcard/Image-1.jpg"));
    ASSERT_GT(jpeg.size(), 1000u);
    EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");
    EXPECT_FALSE(fs::exists(app_.host("/.sim/sdcard/Image-1.jpg.tmp")));
    // Input given while "Capturing image..." shows is dropped, and the file
    // is written a moment before the message goes. A system event through
    // the pipe is handled only once the message has gone.
    {
        const std::string handled = "event: expansion-detect: tally-change";
        const int seen = app_.log_count(handled);
        ASSERT_TRUE(app_.event("tally-change"));
        ASSERT_TRUE(app_.wait_for_log(handled, seen + 1)) << app_.log();
    }

    // The update: the wheel's release opens the main menu; Settings is the
    // seventh section, Firmware the sixth row, then Update and Execute.
    input("release");
    ASSERT_TRUE(app_.wait_for_log("menu: set active controller: main_menu")) << app_.log();
    input("scroll-right", 6);
    input("release");
    input("scroll-right", 5);
    input("release");
    input("scroll-right");
    input("release");
    input("release");
    EXPECT_TRUE(app_.wait_for_log("confirm_ctrl: presenting \"Upgrade Firmware\": \"Source: USB\nFile: "
                                  "kt9-update.bin\n\nUpgrade from: 1.4\n\nUpgrade to: 2.0\"\n"))
        << app_.log();
    EXPECT_EQ(read_host_file(app_.host("/.sim/mtd3.bin")).substr(0, 8).find("upgrade"), std::string::npos)
        << "nothing is requested while asking";
    // "Cancel" is the default; one turn to the right chooses "Upgrade".
    input("scroll-right");
    input("push");
    input("release");
    // The request goes to the flag partition and the unit reboots 2 s later.
    EXPECT_TRUE(app_.wait_for_log("rebooting...")) << app_.log();
    process_result r = app_.wait_end();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_host_file(app_.host("/.sim/mtd3.bin")).substr(0, 8), "upgrade\n");
    EXPECT_NE(read_host_file(app_.host("/.sim/journal")).find("spawn reboot"), std::string::npos);
    const std::string log = r.out + r.err;
    EXPECT_NE(log.find("KT9 app all done"), std::string::npos) << log;
    // The settings survived the whole run.
    const std::string after = app_.read_unit_file("/media/flash/kt9.cnf");
    EXPECT_NE(after.find("opt.battery_meter.on: 1"), std::string::npos) << after;
}

// Exit is no user input: it ends the program even while it is locked.
TEST_F(controls_process_test, ExitEndsTheProgramWhileLocked)
{
    ASSERT_TRUE(app_.start({"--console", "-d"})) << app_.log();
    app_.ask("lock 1");
    ASSERT_TRUE(app_.wait_for_log("lock-ctrl: locked\n")) << app_.log();
    app_.ask("wheel right");
    ASSERT_TRUE(app_.advance_ms(300));
    process_result r = app_.stop();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE((r.out + r.err).find("KT9 app all done"), std::string::npos) << r.out + r.err;
}

// A CMYK picture as Photoshop writes it (its inks inverted under Adobe's
// marker), and one in YCCK, shown as the overlay in its own colours, on an
// upright panel and on one that hangs upside down: (30, 60, 200) above,
// (200, 120, 40) below. It showed red and blue swapped.
TEST_F(controls_process_test, ACmykOverlayShowsItsOwnColours)
{
    const struct {
        const char *panel;
        colour_model model;
    } runs[] = {{"oled", colour_model::adobe_cmyk}, {"sb", colour_model::ycck}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.panel);
        app_session app;
        app.write_unit_file("/.sim/msp430.conf", std::string("panel ") + run.panel + "\n");
        app.write_unit_file("/media/flash/images-captured/inks.jpg", two_swatch_jpeg(320, 160, run.model));
        // The most recent capture, on the flash.
        app.write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n!config.user_tag: kt9-config-v3\n"
                                                    "opt.image_overlay.on: 1\nopt.image_overlay.opacity: 100\n"
                                                    "opt.image_overlay.last_path: 'internal/inks.jpg'\n");
        ASSERT_TRUE(app.start()) << app.log();
        // Centred on the 1280 x 800 panel: rows 320-399 and 400-479.
        auto swatches = [](const panel_shot &s) {
            const uint32_t upper = uint32_t(kSwatches[0].r) << 16 | uint32_t(kSwatches[0].g) << 8 | kSwatches[0].b;
            const uint32_t lower = uint32_t(kSwatches[1].r) << 16 | uint32_t(kSwatches[1].g) << 8 | kSwatches[1].b;
            return s.count(490, 330, 790, 390, upper, 12) == 300 * 60 &&
                   s.count(490, 410, 790, 470, lower, 12) == 300 * 60;
        };
        panel_shot shot;
        EXPECT_TRUE(app.screenshot_until(swatches, &shot, 3000))
            << std::hex << "upper " << shot.at(640, 360) << ", lower " << shot.at(640, 440);
        EXPECT_EQ(app.stop().status, 0);
    }
}

} // namespace
