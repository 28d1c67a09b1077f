// kt9-updater as a program on the simulated unit: its command line, and the
// whole way from the update file on the USB stick to the outcome on the
// panel and in the flash.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_session.h"
#include "sim_fixture.h"
#include "update_fixture.h"

namespace
{

constexpr uint32_t kGreen = 0x00ff00, kRed = 0xff0000, kWhite = 0xffffff;

// The selected "Ok" of the intro sits on a dark red plate (0xc01818 before
// the 16-bit on-screen display quantises it).
bool plate_red(uint32_t p)
{
    return (p >> 16 & 0xff) > 0xa0 && (p >> 16 & 0xff) < 0xe0 && (p >> 8 & 0xff) < 0x40 && (p & 0xff) < 0x40;
}

class updater_process_test : public ::testing::Test
{
protected:
    std::string root() const { return app_.root(); }
    void put(const std::string &unit_path, const std::string &bytes) { write_host_file(root() + unit_path, bytes); }
    std::string get(const std::string &unit_path) const { return read_host_file(root() + unit_path); }

    void flashed(const std::string &version) { put("/.sim/mtd2.bin", system_partition_with_version(version)); }
    // A unit with the OLED panel (which shows the screen as drawn) that
    // boots into the updater: the update file (a host file) at `unit_path`,
    // `version` flashed and the upgrade flag set.
    void upgrade_unit(const std::string &file, const std::string &unit_path, const std::string &version)
    {
        put(unit_path, read_host_file(file));
        flashed(version);
        put("/.sim/mtd3.bin", "upgrade\n" + std::string(0x100 - 8, '\xff'));
        put("/.sim/msp430.conf", "panel oled\n");
    }

    // The updater on the auto-advancing clock: the MSP430's boot loader
    // waits 13 s per image, and the screen only shows the outcome.
    bool start_updater(const std::vector<std::string> &args = {"-d"})
    {
        return app_.start(args, {"KT9_SIM_CLOCK=auto"}, "", KT9_KT9_UPDATER_PATH);
    }
    bool screen_until(const std::function<bool(const panel_shot &)> &ok, panel_shot *shot)
    {
        return app_.screenshot_until(ok, shot, 60000);
    }

    process_result run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv = {KT9_KT9_UPDATER_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv, {"KT9_SIM_ROOT=" + root(), "KT9_SIM_HEADLESS=1"});
    }

    // The subtitle's band, below the title.
    static int subtitle_pixels(const panel_shot &s, uint32_t colour)
    {
        return s.count(340, 160, 940, 200, [&](uint32_t p) { return p == colour; });
    }

    app_session app_;
};

TEST_F(updater_process_test, CommandLine)
{
    process_result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "Usage: kt9-updater [options]\n"
                        "    -h --help            Show this help\n"
                        "    -d --debug           Enable debug logging\n"
                        "    -i --installation    Do installation of DM software\n");
    EXPECT_EQ(run({"-h"}).out, help.out);

    process_result bad = run({"-x"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(run({"--bogus"}).status, 1);

    process_result extra = run({"-d", "one", "two"});
    EXPECT_EQ(extra.status, 1);
    EXPECT_EQ(extra.err, "Invalid arguments: one two \n");
    EXPECT_FALSE(std::filesystem::exists(root() + "/tmp/kt9-event")) << "nothing started";
}

// Typed into an interactive shell as "kt9-updater &", the updater runs in
// the background of the terminal without touching it (a change of its
// mode would have the kernel stop the updater, "Stopped (tty output)").
TEST_F(updater_process_test, ABackgroundStartRunsAndLeavesTheTerminalAlone)
{
    test_pty console;
    app_.set_job_console(console.path());
    ASSERT_TRUE(start_updater()) << app_.wait_end(0).err;
    EXPECT_TRUE(app_.wait_for_log("initialization complete\n")) << app_.log();
    EXPECT_TRUE(console.canonical());
    process_result end = app_.stop();
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_NE(end.out.find("all done\n"), std::string::npos) << end.out << end.err;
    EXPECT_TRUE(console.canonical());
}

// Every signal that ends the updater gives its console the line editing
// back: SIGQUIT with a backtrace and status 1, the others ending it as
// they would.
TEST_F(updater_process_test, EndingSignalsGiveTheConsoleBack)
{
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        test_pty console;
        app_session app;
        app.set_console(console.path());
        ASSERT_TRUE(app.start({}, {"KT9_SIM_CLOCK=auto"}, "initialization complete\n", KT9_KT9_UPDATER_PATH))
            << app.log();
        EXPECT_FALSE(console.canonical());
        app.signal(sig);
        process_result end = app.wait_end();
        if (sig == SIGQUIT) {
            EXPECT_EQ(end.status, 1);
            EXPECT_NE(end.err.find("Signal SIGQUIT\nBacktrace\n"), std::string::npos) << end.err;
        }
        EXPECT_TRUE(console.canonical());
    }
}

TEST_F(updater_process_test, UpdatesFromTheUsbStickToComplete)
{
    KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir work;
    test_bundle bundle = make_test_bundle(work.path());
    std::string file = make_update_file(work.path(), bundle.payloads());
    ASSERT_FALSE(file.empty());
    upgrade_unit(file, "/var/tmp/usb/kt9-update-2.3.bin", "2.0|old");

    ASSERT_TRUE(start_updater());
    panel_shot shot;
    EXPECT_TRUE(screen_until([](const panel_shot &s) { return subtitle_pixels(s, kGreen) > 100; }, &shot));
    EXPECT_EQ(subtitle_pixels(shot, kRed), 0);
    EXPECT_GT(shot.count(390, 300, 890, 500, [](uint32_t p) { return p == kWhite; }), 500) << "the outcome's box";
    EXPECT_GT(shot.count(340, 60, 940, 130, [](uint32_t p) { return p == kWhite; }), 500) << "the title";
    process_result end = app_.stop();
    EXPECT_EQ(end.status, 0);
    const std::string all = end.out + end.err;
    EXPECT_NE(all.find("update file_name /var/tmp/usb//kt9-update-2.3.bin"), std::string::npos) << all;
    EXPECT_NE(all.find("flashed_major is 2"), std::string::npos);
    EXPECT_NE(all.find("upgrade complete"), std::string::npos);
    EXPECT_NE(all.find("all done"), std::string::npos);

    EXPECT_EQ(get("/.sim/mtd3.bin")[0], '\xff') << "the upgrade flag is cleared";
    EXPECT_TRUE(get("/.sim/mtd1.bin").substr(0, bundle.uboot.size()) == bundle.uboot);
    EXPECT_TRUE(get("/.sim/mtd2.bin").substr(0, bundle.linux_blob.size()) == bundle.linux_blob);
    EXPECT_TRUE(get("/.sim/fpga-flash.bin").substr(0x10000, bundle.fpga.size()) == bundle.fpga);
    EXPECT_TRUE(get("/.sim/msp430/main-main.bin") == bundle.msp430_upload);
    EXPECT_TRUE(get("/.sim/msp430/oled-main.bin") == bundle.msp430_oled_upload);
}

TEST_F(updater_process_test, AFailingBundleEndsInTheFailureView)
{
    KT9_REQUIRE_TOOL(kDtcPath, "device-tree-compiler");
    KT9_REQUIRE_TOOL(kSrecCatPath, "srecord");
    temp_dir work;
    test_bundle bundle = make_test_bundle(work.path(), 0);
    std::string file = make_update_file(work.path(), with_payload(bundle.payloads(), "msp430", nullptr));
    ASSERT_FALSE(file.empty());
    upgrade_unit(file, "/media/sd/kt9_update.bin", "2.1|old");

    ASSERT_TRUE(start_updater());
    panel_shot shot;
    EXPECT_TRUE(screen_until([](const panel_shot &s) { return subtitle_pixels(s, kRed) > 100; }, &shot));
    EXPECT_EQ(subtitle_pixels(shot, kGreen), 0);
    process_result end = app_.stop();
    const std::string all = end.out + end.err;
    EXPECT_NE(all.find("update failed"), std::string::npos) << all;
    EXPECT_EQ(get("/.sim/mtd3.bin").substr(0, 8), "upgrade\n") << "the flag stays for the next boot";
    EXPECT_FALSE(std::filesystem::exists(root() + "/.sim/mtd1.bin")) << "nothing written";
}

// An erased system partition: the version is unknown, so the intro refuses.
// The SB panel hangs upside down: the updater sends its screen mirrored both
// ways, so that a person sees it upright, "Ok" near the bottom and the title
// at the top.
TEST_F(updater_process_test, IntroThroughTheEventPipeOnAMirroredPanel)
{
    put("/var/tmp/usb/kt9-update.bin", "any bytes");
    ASSERT_TRUE(start_updater());
    panel_shot shot;
    auto ok_plate = [](const panel_shot &s, int y0, int y1) { return s.count(0, y0, 1280, y1, plate_red); };
    ASSERT_TRUE(screen_until([&](const panel_shot &s) { return ok_plate(s, 500, 700) > 1000; }, &shot));
    EXPECT_EQ(ok_plate(shot, 0, 300), 0) << "not turned over";
    EXPECT_GT(shot.count(340, 60, 940, 130, [](uint32_t p) { return p == kWhite; }), 500) << "the title, upright";

    for (const char *e : {"scroll-left", "scroll-right", "scroll-right"})
        EXPECT_TRUE(app_.event(e));
    EXPECT_TRUE(app_.event("push"));
    EXPECT_TRUE(screen_until([&](const panel_shot &s) { return ok_plate(s, 0, 800) == 0; }, &shot));
    process_result end = app_.stop();
    const std::string all = end.out + end.err;
    EXPECT_NE(all.find("flashed_major is -1"), std::string::npos) << all;
    EXPECT_NE(all.find("ui: moved to view \"intro\""), std::string::npos);
    EXPECT_NE(all.find("user canceled update"), std::string::npos);
    EXPECT_NE(all.find("ui: moved to view \"canceled\""), std::string::npos);
    EXPECT_EQ(all.find("ui: moved to view \"update\""), std::string::npos);
}

} // namespace
