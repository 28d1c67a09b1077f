/*
 * Runs the program's entry point app_main inside the test process against the simulated unit, then
 * checks its exit status, the order of lines in the captured log, the simulator's journal of
 * commands and the state of the simulated devices. Each test first shapes the simulator (preloaded
 * modules, failing opens, absent chips, delays, flags) and usually types ESC on the console so the
 * main loop ends after a full start-up. The fixture saves PATH, because a run replaces it, and
 * puts it back when each test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <linux/kd.h>
#include <string>
#include <vector>

#include "app/main/startup.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/devices/upgrade_flag.h"
#include "fdt_builder.h"
#include "sim/models/sim_display.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_msp430.h"
#include "sim/models/sim_mtd.h"
#include "sim/models/sim_tvp.h"
#include "sim_fixture.h"

namespace
{

// The whole program in the test's process, on its own simulated monitor;
// ESC typed on the console ends the main loop.
class app_main_test : public sim_test
{
protected:
    // getenv gives null when PATH is unset; it is then saved as an empty string, so the destructor
    // leaves PATH set but empty.
    app_main_test() : saved_path_(getenv("PATH") ? getenv("PATH") : "") {}
    ~app_main_test() override { setenv("PATH", saved_path_.c_str(), 1); }

    int run(std::vector<std::string> args = {})
    {
        // The program's path goes first as argv[0], so callers pass only options such as {"-d"} or
        // {"-s", "1024X768"}.
        args.insert(args.begin(), "/kt9/app/kt9_app");
        // The pointers point into the strings of args, which live until run returns; data() gives
        // the writable char* that argv needs.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        // argv ends with a null pointer as for main; argc, taken from args.size(), does not count
        // it.
        argv.push_back(nullptr);
        // The program's stdout is captured and discarded; the checks read the log through log_
        // instead.
        testing::internal::CaptureStdout();
        int status = app_main(static_cast<int>(args.size()), argv.data());
        testing::internal::GetCapturedStdout();
        return status;
    }

    // Feeds the program's console; tests that expect start-up to fail or a reboot type nothing
    // into it.
    stdin_pipe console_;
    std::string saved_path_;
};

TEST_F(app_main_test, StartsInOrderRunsTheLoopAndShutsDown)
{
    console_.type("\x1b");
    EXPECT_EQ(run(), 0);

    const char *order[] = {
        "KT9 app initializing...\n", "modules init...\n",         "system base init...\n", "ui core init...\n",
        "system main init...\n",     "event: user-input: exit\n", "KT9 app all done\n",
    };
    // Each line must sit later in the log than the one before it, starting from -1, so any line
    // out of order fails.
    int previous = -1;
    for (const char *line : order) {
        int at = log_.index_of(line);
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    // The modules are inserted in this order with these arguments; the pool string is compared
    // whole.
    EXPECT_EQ(
        journal_starting("insmod"),
        (std::vector<std::string>{"insmod cmemk allowOverlap=1 phys_start=0x87000000 phys_end=0x88000000 "
                                  "pools=64x56,1x146,2x24320,3x81920,6x4096,2x1548288,3x3072000,2x1044480,3x522240 "
                                  "phys_start_1=0x00001000 phys_end_1=0x00008000 pools_1=1x28672",
                                  "insmod edmak", "insmod irqk"}));
    EXPECT_EQ(sim().hostname(), "kt9");
    EXPECT_EQ(journal_starting("mount"), (std::vector<std::string>{"mount /dev/mtdblock0 /media/flash yaffs2"}));

    // After the run the working directory is the program's folder and PATH is the fixed system
    // list.
    char cwd[256];
    ASSERT_NE(plat_getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_STREQ(cwd, "/kt9/app");
    EXPECT_STREQ(getenv("PATH"), "/sbin:/usr/sbin:/bin:/usr/bin");
}

TEST_F(app_main_test, DecoderLoaderAndFpgaFixerRunBesideStartUpAndEndBeforeShutdown)
{
    console_.type("\x1b");
    EXPECT_EQ(run(), 0);
    const char *order[] = {"subsystem init: TVPxxx...\n", "subsystem init: sound...\n",
                           "subsystem init: fpga_fixer...\n", "event: user-input: exit\n"};
    int previous = -1;
    for (const char *line : order) {
        int at = log_.index_of(line);
        EXPECT_GT(at, previous) << line;
        previous = at;
    }
    // Both are over when the program returns: the fixer stopped, the
    // loader done with the last chip.
    EXPECT_GE(log_.index_of("fpga_fixer: done\n"), 0);
    EXPECT_LT(log_.index_of("fpga_fixer: done\n"), log_.index_of("KT9 app all done\n"));
    auto tvp5150 = sim_tvp_get(sim(), 0x5d);
    ASSERT_TRUE(tvp5150);
    ASSERT_FALSE(tvp5150->writes().empty());
    // The last register write the decoder model saw is compared, showing the loader finished
    // before app_main returned.
    EXPECT_EQ(tvp5150->writes().back(), (std::pair<uint8_t, uint8_t>{0x12, 0x04}));
}

TEST_F(app_main_test, StartedElsewhereItStaysAndFindsNoModules)
{
    // From /media the relative path '../modules/cmem/cmemk.ko' is not found, so loading fails with
    // status 1 and the working directory stays as it was.
    ASSERT_EQ(plat_chdir("/media"), 0);
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(log_.has("Unable to load module file '../modules/cmem/cmemk.ko': [2] No such file or directory\n"));
    EXPECT_TRUE(log_.has("failed to load modules\n"));
    char cwd[256];
    ASSERT_NE(plat_getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_STREQ(cwd, "/media");
}

TEST_F(app_main_test, LoadedModulesAreNotInsertedAgainAndAMountedFlashIsKept)
{
    // With the modules already loaded and the flash already mounted, no insmod runs and the only
    // mount in the journal is the test's own call.
    for (const char *m : {"cmemk", "edmak", "irqk"})
        sim().preload_module(m);
    ASSERT_EQ(plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr), 0);
    console_.type("\x1b");
    EXPECT_EQ(run({"-y"}), 0);
    EXPECT_TRUE(journal_starting("insmod").empty());
    EXPECT_EQ(journal_starting("mount").size(), 1u);
    // The log shows the base phase is also skipped under -y.
    EXPECT_EQ(sim().hostname(), "") << "-y skips the host name";
    EXPECT_FALSE(log_.has("system base init...\n"));
}

TEST_F(app_main_test, DisplayPlanesFollowTheVideoStandardAndCloseAtTheEnd)
{
    struct {
        std::vector<std::string> args;
        uint32_t w, h;
    } cases[] = {
        {{}, 1280, 720}, // fpga input: 720P
        {{"-s", "1024X768"}, 1024, 768},
        {{"-i", "component"}, 1280, 800},
    };
    // Each case sets the size of plane 1, the picture; plane 0 stays 1280x800 in every case.
    for (auto &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "default" : c.args.back());
        log_.clear();
        auto display = sim_display_of(sim());
        console_.type("\x1b");
        ASSERT_EQ(run(c.args), 0);
        auto picture = display->plane(1);
        EXPECT_EQ(picture.var.xres, c.w);
        EXPECT_EQ(picture.var.yres, c.h);
        EXPECT_EQ(display->plane(0).var.xres, 1280u);
        EXPECT_EQ(display->plane(0).var.yres, 800u);
        EXPECT_EQ(picture.open_files, 0);
        // In graphics mode for the whole run, back to text at its end.
        const std::vector<int> modes = sim_tty_of(sim())->kd_modes();
        ASSERT_GE(modes.size(), 2u);
        // kd_modes records every mode set: the one before last is graphics, and the current one is
        // text.
        EXPECT_EQ(modes[modes.size() - 2], KD_GRAPHICS);
        EXPECT_EQ(sim_tty_of(sim())->kd_mode(), KD_TEXT);
        EXPECT_EQ(display->plane(1).x, 0u) << "placed back at the end";
        // Each case starts from the root directory, as a run leaves the working directory at the
        // program's folder.
        ASSERT_EQ(plat_chdir("/"), 0);
    }
}

TEST_F(app_main_test, FramebufferFailureEndsWithStatusOne)
{
    // Opening plane 0 fails; the open counts checked below show that no plane is left open on that
    // path.
    sim_display_of(sim())->fail_open(0, ENODEV);
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(log_.has("framebuffer init failed\n"));
    EXPECT_TRUE(log_.has("failed to initialize UI core\n"));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(sim_display_of(sim())->plane(n).open_files, 0) << n;
}

TEST_F(app_main_test, ModuleFailuresEndWithStatusOne)
{
    // Only the next module load fails, which stops the program before the UI core phase.
    sim().fail_next_module_load(ENOMEM);
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(log_.has("failed to load modules\n"));
    EXPECT_FALSE(log_.has("ui core init...\n"));
}

TEST_F(app_main_test, MissingIrqkDeviceEndsAfterOneSecond)
{
    // With -1 the irqk device file never appears; the run fails after waiting more than 1000 ms.
    sim().set_irqk_delay_ms(-1);
    uint32_t before = plat_monotonic_ms();
    EXPECT_EQ(run({"-d"}), 1);
    EXPECT_GT(plat_monotonic_ms() - before, 1000u);
    EXPECT_TRUE(log_.has("irqk: waiting for device file...\n"));
    EXPECT_TRUE(log_.has("irqk: device file not found\n"));
    EXPECT_TRUE(log_.has("failed to load modules\n"));
}

TEST_F(app_main_test, SlowIrqkDeviceIsWaitedFor)
{
    sim().set_irqk_delay_ms(500);
    console_.type("\x1b");
    EXPECT_EQ(run({"-d"}), 0);
    // The device appears after 500 ms; at least 40 waiting lines show the file is polled again and
    // again within that time.
    EXPECT_GE(log_.count("irqk: waiting for device file...\n"), 40);
    EXPECT_FALSE(log_.has("irqk: device file not found\n"));
}

TEST_F(app_main_test, DefaultStandardFollowsTheInput)
{
    console_.type("\x1b");
    EXPECT_EQ(run({"-d"}), 0);
    EXPECT_TRUE(log_.has("selected 720P for fpga video-in standard\n"));
    // With no input given, 720P follows the fpga input and shows as 1; with -i component it is 0.
    EXPECT_EQ(startup.video_standard, 1);
    log_.clear();
    // log_.clear empties the test's capture; log_reset also resets the program's log state before
    // the second run in this test.
    log_reset();
    console_.type("\x1b");
    EXPECT_EQ(run({"-d", "-i", "component"}), 0);
    EXPECT_FALSE(log_.has("selected 720P for fpga video-in standard\n"));
    EXPECT_EQ(startup.video_standard, 0);
}

TEST_F(app_main_test, MSP430IsStartedToldStartUpIsCompleteAndTheDisplayGoesOffAtShutdown)
{
    auto chip = sim_msp430_get(sim());
    auto bus = sim_i2c_get_adapter(sim());
    ASSERT_TRUE(chip && bus);
    struct {
        uint8_t recstatus;
        const char *display_off;
    } panels[] = {// The OLED panel's bit shares its register with the proximity
                  // sensitivity the settings gave ("high", 3).
                  {0x80, "W 12: 0a 03"},
                  {0x20, "W 12: 08 53"}};
    for (auto &p : panels) {
        log_.clear();
        bus->clear_log();
        // recstatus picks the panel type; the registers are preset so the test can see the program
        // change them.
        chip->set_panel(p.recstatus);
        chip->set_reg(0x0a, 0x20); // the OLED panel is on
        chip->set_reg(0x80, 0x80); // the chip waits for the end of start-up
        console_.type("\x1b");
        EXPECT_EQ(run(), 0);
        int hw = log_.index_of("hw init: MSP430...\n");
        EXPECT_GT(hw, log_.index_of("ui core init...\n"));
        EXPECT_LT(hw, log_.index_of("system main init...\n"));
        EXPECT_EQ(chip->reg(0x80) & 0x80, 0) << "start-up complete";
        // Switching the display off is the last thing said to the chip
        // (the expansion port's poll may still read until it stops, and the
        // decoder loader and the FPGA fixer use the bus beside it). The
        // tally LED goes out with the tally control, which the subsystems'
        // take-down removes after that.
        std::string last_write;
        // Writes to the chip at 0x12 longer than one byte, skipping those starting with 0x1c, are
        // scanned, and the last one must be the display-off write.
        for (auto &r : bus->log())
            if (r.addr == 0x12 && !r.is_read() && r.data.size() > 1 && r.data[0] != 0x1c)
                last_write = r.text();
        EXPECT_EQ(last_write, p.display_off);
        // Only the OLED case checks that the panel-on bit was cleared.
        if (p.recstatus == 0x80) {
            EXPECT_EQ(chip->reg(0x0a) & 0x20, 0);
        }
        EXPECT_EQ(msp430_is_initialized(), 0) << "closed at shutdown";
    }
}

TEST_F(app_main_test, WithoutTheMSP430TheProgramStillRuns)
{
    // The chip at 0x12 does not answer, so MSP430 init fails, but the program still reaches its
    // end with status 0.
    sim_i2c_get_adapter(sim())->set_absent(0x12, true);
    console_.type("\x1b");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(log_.has("MSP430 init failed\n"));
    EXPECT_FALSE(log_.has("system main init...\n")) << "the rest of the hardware and main phase is skipped";
    EXPECT_TRUE(log_.has("KT9 app all done\n"));
    // The version read at start-up asks the closed driver once; the event
    // source must not ask it on every pass.
    EXPECT_EQ(log_.count("msp430: not initialized\n"), 1);
    EXPECT_FALSE(log_.has("uevent: not initialized\n")) << "nor the kernel's messages, never opened";
    EXPECT_TRUE(log_.has("h/w version: MSP430 firmware: 'unknown'\n"));
}

TEST_F(app_main_test, ARequestedRebootEndsTheMainLoop)
{
    // With a reboot requested no ESC is needed; the flag is reset after the run so later tests are
    // not affected.
    set_do_reboot_at_end(1);
    EXPECT_EQ(run(), 0);
    set_do_reboot_at_end(0);
    EXPECT_TRUE(log_.has("KT9 app all done\n"));
    EXPECT_FALSE(log_.has("event: user-input: exit\n"));
    EXPECT_EQ(sim().reboot_count(), 1) << "the reboot is started after the shutdown";
    EXPECT_EQ(journal_starting("spawn reboot"), (std::vector<std::string>{"spawn reboot"}));
}

TEST_F(app_main_test, UpgradeFlagIsClearedOnceTheFlashedSystemRuns)
{
    struct {
        const char *name;
        int flag; // 1 set, 0 clear, -1 unreadable
        const char *flashed;
        bool flashed_logged;
        int flag_after;
    } cases[] = {
        {"clear", 0, "2.1|abc\n", false, 0},
        {"set, same system", 1, "2.1|abc\n", true, 0},
        {"set, other system", 1, "2.2|def\n", true, 1},
        // The executing text keeps its line end; a blob without one differs.
        {"set, blob without line end", 1, "2.1|abc", true, 1},
        {"unreadable", -1, "2.1|abc\n", true, -1},
    };
    for (auto &c : cases) {
        log_.clear();
        // The executing version always has a line end; the flashed one is stored as a property of
        // the device tree blob in the backing file of mtd2.
        write_unit_file("/etc/kt9-version", "2.1|abc\n");
        std::string blob = fdt_builder()
                               .begin_node("")
                               .begin_node("version_blob")
                               .property("data", c.flashed)
                               .end_node()
                               .end_node()
                               .build();
        std::ofstream(sim().root() + "/.sim/mtd2.bin", std::ios::binary | std::ios::trunc) << blob;
        auto flag_partition = sim_mtd_get(sim(), 3);
        // Reads are enabled while the flag is set or cleared, then made to fail only for the
        // unreadable case.
        flag_partition->set_fail_reads(false);
        ASSERT_GE(c.flag == 1 ? upgrade_flag_set() : upgrade_flag_clear(), 0) << c.name;
        flag_partition->set_fail_reads(c.flag < 0);

        console_.type("\x1b");
        EXPECT_EQ(run(), 0) << c.name;
        EXPECT_TRUE(log_.has("s/w version: executing system: '2.1|abc\n'\n")) << c.name;
        EXPECT_EQ(log_.has(std::string("s/w version: flashed system: '") + c.flashed + "'\n"), c.flashed_logged)
            << c.name;
        // The flag is cleared only when the flashed text equals the executing one byte for byte,
        // line end included; an unreadable flag stays -1.
        EXPECT_EQ(upgrade_flag_check(), c.flag_after) << c.name;
    }
}

} // namespace
