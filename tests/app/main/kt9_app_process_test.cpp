// kt9_app as a program on the simulator: what a person running it sees, and
// proof that nothing outside the simulator root is touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "app_session.h"
#include "fdt_builder.h"
#include "panel_png.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every path below `dir` with its size, to compare before and after.
std::string listing(const std::string &dir)
{
    std::string out;
    std::error_code ec;
    if (!fs::exists(dir, ec))
        return "(absent)";
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        out += it->path().string();
        if (it->is_regular_file(ec))
            out += " " + std::to_string(it->file_size(ec));
        out += "\n";
    }
    return out;
}

std::string host_name()
{
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    return name;
}

void write_exit(const std::string &fifo) { ASSERT_TRUE(fifo_write(fifo, "exit\n")) << fifo; }

TEST(kt9_app_process_test, HelpNamesTheProgram)
{
    temp_dir dir;
    process_result r = run_process({KT9_APP_PATH, "--help"}, {"KT9_SIM_ROOT=" + dir.path() + "/root"});
    EXPECT_EQ(r.status, 0);
    std::string first_line = r.out.substr(0, r.out.find('\n') + 1);
    EXPECT_EQ(first_line.rfind(std::string(KT9_APP_PATH) + " created ", 0), 0u) << first_line;
    EXPECT_EQ(r.out.substr(first_line.size()).rfind("Usage: kt9_app [options]\n", 0), 0u);
}

TEST(kt9_app_process_test, RunsUntilExitIsWrittenToTheEventPipe)
{
    temp_dir dir;
    std::string root = dir.path() + "/root";
    child_process app({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root});
    ASSERT_TRUE(app.wait_for_path(root + "/tmp/kt9-event"));
    // The pipe exists once the UI core is up; the main loop reads it.
    write_exit(root + "/tmp/kt9-event");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    std::string expected_order[] = {
        "KT9 app initializing...\n", "modules init...\n",  "Module '../modules/irq/irqk.ko ' loaded successfully\n",
        "system base init...\n",     "ui core init...\n",  "system main init...\n",
        "event: user-input: exit\n", "KT9 app all done\n",
    };
    size_t at = 0;
    for (auto &line : expected_order) {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << r.out;
        at = found + line.size();
    }
    EXPECT_EQ(r.out.substr(r.out.size() - 17), "KT9 app all done\n");
    // Empty image slots of the screens are no fault: a clean start warns of
    // none.
    EXPECT_EQ(r.out.find("attempted to access null image"), std::string::npos) << r.out;

    std::string journal = read_file(root + "/.sim/journal");
    EXPECT_NE(journal.find("insmod cmemk allowOverlap=1 phys_start=0x87000000 phys_end=0x88000000 "
                           "pools=64x56,1x146,2x24320,3x81920,6x4096,2x1548288,3x3072000,2x1044480,3x522240 "
                           "phys_start_1=0x00001000 phys_end_1=0x00008000 pools_1=1x28672\n"
                           "insmod edmak\ninsmod irqk\n"),
              std::string::npos)
        << journal;
    EXPECT_FALSE(fs::exists(root + "/tmp/kt9-event")) << "the pipe is removed at shutdown";
}

TEST(kt9_app_process_test, UpgradeFlagRuleAtStartUp)
{
    struct {
        const char *name;
        bool flag_set;
        const char *flashed;
        bool flashed_logged;
        bool flag_after;
    } cases[] = {
        {"flag clear", false, "3.0|abc\n", false, false},
        {"flag set, this system flashed", true, "3.0|abc\n", true, false},
        {"flag set, another system flashed", true, "3.1|def\n", true, true},
    };
    for (auto &c : cases) {
        temp_dir dir;
        std::string root = dir.path() + "/root";
        fs::create_directories(root + "/etc");
        fs::create_directories(root + "/.sim");
        std::ofstream(root + "/etc/kt9-version") << "3.0|abc\n";
        std::ofstream(root + "/.sim/mtd2.bin", std::ios::binary) << fdt_builder()
                                                                        .begin_node("")
                                                                        .begin_node("version_blob")
                                                                        .property("data", c.flashed)
                                                                        .end_node()
                                                                        .end_node()
                                                                        .build();
        if (c.flag_set)
            std::ofstream(root + "/.sim/mtd3.bin", std::ios::binary) << "upgrade\n";

        child_process app({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root});
        ASSERT_TRUE(app.wait_for_path(root + "/tmp/kt9-event")) << c.name;
        write_exit(root + "/tmp/kt9-event");
        process_result r = app.finish();
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.out.find("s/w version: executing system: '3.0|abc\n'\n"), std::string::npos) << c.name;
        EXPECT_EQ(r.out.find(std::string("s/w version: flashed system: '") + c.flashed + "'\n") != std::string::npos,
                  c.flashed_logged)
            << c.name;
        EXPECT_EQ(read_file(root + "/.sim/mtd3.bin").rfind("upgrade\n", 0) == 0, c.flag_after) << c.name;
    }
}

TEST(kt9_app_process_test, NothingOutsideTheSimulatorRootIsTouched)
{
    temp_dir dir;
    std::string root = dir.path() + "/root";
    std::string cwd = dir.path() + "/cwd";
    std::string home = dir.path() + "/home";
    fs::create_directories(cwd);
    fs::create_directories(home);

    const std::string watched[] = {"/media",    "/kt9",           "/etc/kt9-version",
                                   "/dev/irqk", "/tmp/kt9-event", "/sbin/syslogd"};
    std::vector<std::string> before;
    for (auto &w : watched)
        before.push_back(listing(w));
    std::string modules_before = read_file("/proc/modules");
    std::string mounts_before = read_file("/proc/self/mounts");
    std::string hostname_before = host_name();

    child_process app({KT9_APP_PATH}, {"KT9_SIM_ROOT=" + root, "HOME=" + home}, cwd);
    ASSERT_TRUE(app.wait_for_path(root + "/tmp/kt9-event"));
    write_exit(root + "/tmp/kt9-event");
    EXPECT_EQ(app.finish().status, 0);

    // The program did its system work, in the simulator.
    std::string journal = read_file(root + "/.sim/journal");
    EXPECT_NE(journal.find("hostname kt9"), std::string::npos);
    EXPECT_NE(journal.find("mount /dev/mtdblock0 /media/flash yaffs2"), std::string::npos);
    EXPECT_NE(journal.find("insmod irqk"), std::string::npos);

    // And none of it reached this machine.
    for (size_t i = 0; i < std::size(watched); ++i)
        EXPECT_EQ(listing(watched[i]), before[i]) << watched[i];
    EXPECT_EQ(read_file("/proc/modules"), modules_before);
    EXPECT_EQ(read_file("/proc/self/mounts"), mounts_before);
    EXPECT_EQ(host_name(), hostname_before);
    EXPECT_TRUE(fs::is_empty(cwd)) << listing(cwd);
    EXPECT_TRUE(fs::is_empty(home)) << listing(home);
}

bool wait_for_text(const std::string &path, const std::string &text, int timeout_ms = 60000)
{
    for (int i = 0; i < timeout_ms / 5; ++i) {
        if (read_file(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void send(const std::string &fifo, const std::string &line) { ASSERT_TRUE(fifo_write(fifo, line + "\n")) << fifo; }

// The buttons, wheel and sensors of the simulated MSP430, driven through the
// control channel, reach the main loop through the chip's interrupt, the
// driver's thread and event_get.
TEST(kt9_app_process_test, ControlChannelInputReachesTheMainLoopThroughTheMSP430)
{
    temp_dir dir;
    const std::string root = dir.path() + "/root";
    const std::string out = dir.path() + "/out.txt";
    // Line-buffered output in a file, so that the test can follow the log
    // while the program runs (stdbuf preloads a library, which a sanitizer
    // build must be told to accept).
    child_process app({"/bin/sh", "-c", "exec stdbuf -oL " + program_command(KT9_APP_PATH) + " --console > " + out},
                      {"KT9_SIM_ROOT=" + root, "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(wait_for_text(out, "KT9 app ready")) << read_file(out);

    const std::string control = root + "/.sim/control";
    send(control, "click 3");
    send(control, "wheel left 2");
    send(control, "prox 2 in");
    send(control, "tally 1");
    send(control, "press 9");
    EXPECT_TRUE(wait_for_text(out, "event: expansion-detect: tally-change\n")) << read_file(out);
    EXPECT_TRUE(wait_for_text(root + "/.sim/control.out", "> press 9\nerror: usage: press 1-8\n"));

    write_exit(root + "/tmp/kt9-event");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string log = read_file(out);
    const char *expected[] = {
        "hw init: MSP430...\n",
        "KT9 app ready",
        "event: user-input: button-3-press\n",
        "event: user-input: button-3-release\n",
        "event: user-input: scroll-left\n",
        "event: user-input: scroll-left\n",
        "event: user-input: prox-2-in\n",
        "event: expansion-detect: tally-change\n",
        "event: user-input: exit\n",
        "KT9 app all done\n",
    };
    size_t at = 0;
    for (const char *line : expected) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found + 1;
    }
    EXPECT_EQ(log.find("MSP430 init failed"), std::string::npos);
}

// A scope switched on in the configuration is on the panel once the program
// is up: the vectorscope at full screen over the camera's bars, its dots on
// the targets of the bars.
TEST(kt9_app_process_test, ScopeSwitchedOnInTheConfigurationIsOnThePanel)
{
    temp_dir dir;
    const std::string root = dir.path() + "/root";
    const std::string out = dir.path() + "/out.txt";
    fs::create_directories(root + "/media/flash");
    std::ofstream(root + "/media/flash/kt9.cnf") << "!config.format_version: v2\n"
                                                    "!config.user_tag: kt9-config-v3\n"
                                                    "opt.scope.vectorscope.on: 1\n"
                                                    "opt.scope.vectorscope.size: 'full_screen'\n"
                                                    "opt.scope.vectorscope.intensity: 100\n";
    child_process app({"/bin/sh", "-c", "exec stdbuf -oL " + program_command(KT9_APP_PATH) + " --console > " + out},
                      {"KT9_SIM_ROOT=" + root, "ASAN_OPTIONS=verify_asan_link_order=0"});
    ASSERT_TRUE(wait_for_text(out, "KT9 app ready")) << read_file(out);
    const std::string control = root + "/.sim/control", answers = root + "/.sim/control.out";
    send(control, "features");
    EXPECT_TRUE(wait_for_text(answers, "function vectorscope value 1 state on\n")) << read_file(answers);
    send(control, "panel");
    EXPECT_TRUE(wait_for_text(answers, "fb3: 768x768 virt 768x2304 bpp 16 yoffset")) << read_file(answers);

    // 768 x 768 centred at (256, 16), three pixels a code value, Cr upward:
    // the yellow, cyan, green, magenta, red and blue bars.
    const int targets[][2] = {{44, 136}, {147, 44}, {63, 52}, {193, 204}, {109, 212}, {212, 120}};
    auto lit = [](uint32_t rgb) { return (rgb & 0xff) >= 200 && ((rgb >> 8) & 0xff) >= 200 && (rgb >> 16) >= 200; };
    bool all_lit = false;
    std::vector<uint32_t> panel;
    for (int shot = 0; shot < 100 && !all_lit; ++shot) {
        const std::string name = "/tmp/vectorscope" + std::to_string(shot) + ".png";
        send(control, "screenshot " + name);
        ASSERT_TRUE(wait_for_text(answers, "ok " + name + "\n"));
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(root + name, &w, &h, &panel));
        ASSERT_EQ(w, 1280);
        all_lit = true;
        for (auto &t : targets)
            all_lit =
                all_lit && lit(panel[static_cast<size_t>(16 + 768 - 3 * (t[1] + 1) + 1) * 1280 + 256 + 3 * t[0] + 1]);
    }
    EXPECT_TRUE(all_lit);
    // Halfway between the targets, and beside the scope, dark.
    EXPECT_FALSE(lit(panel[static_cast<size_t>(16 + 768 - 3 * 171) * 1280 + 256 + 3 * 86]));
    EXPECT_EQ(panel[400 * 1280 + 100], 0u);

    write_exit(root + "/tmp/kt9-event");
    process_result r = app.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out).find("overlays init failed"), std::string::npos);
}

} // namespace

// What a first run shows a person: the usage text without side effects, a
// console without library noise that stays current when redirected, a pipe
// that works even after a stray write made a file of it, and a clear refusal
// of a second program on the same root.
TEST(kt9_app_first_run_test, HelpCreatesNoSimulatorRoot)
{
    temp_dir dir;
    const std::string root = dir.path() + "/root";
    process_result r = run_process({KT9_APP_PATH, "-d", "--help"}, {"KT9_SIM_ROOT=" + root});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: kt9_app [options]\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(root));
}

TEST(kt9_app_first_run_test, AStaleFileAtThePipeIsReplacedAndTheConsoleIsCleanAndCurrent)
{
    temp_dir dir;
    const std::string root = dir.path() + "/root";
    const std::string out = dir.path() + "/out.txt", err = dir.path() + "/err.txt";
    // What "echo exit > .../tmp/kt9-event" leaves while no program runs.
    fs::create_directories(root + "/tmp");
    std::ofstream(root + "/tmp/kt9-event") << "exit\n";
    // No stdbuf: the program's own output must be current in a file.
    child_process app({"/bin/sh", "-c", "exec " + program_command(KT9_APP_PATH) + " --console > " + out + " 2> " + err},
                      {"KT9_SIM_ROOT=" + root});
    ASSERT_TRUE(wait_for_text(out, "KT9 app ready")) << read_file(out) << read_file(err);
    EXPECT_TRUE(fs::is_fifo(root + "/tmp/kt9-event"));

    send(root + "/tmp/kt9-event", std::string("\x1b[31m\x01"));
    ASSERT_TRUE(wait_for_text(err, "invalid event id read from event pipe: [\\x1b[31m\\x01]\n")) << read_file(err);
    write_exit(root + "/tmp/kt9-event");
    EXPECT_EQ(app.finish().status, 0);

    const std::string text = read_file(out) + read_file(err);
    EXPECT_NE(text.find("event pipe: replaced a stale file at /tmp/kt9-event\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "raw escape bytes reached the console";
    EXPECT_NE(text.find("KT9 app all done\n"), std::string::npos);
}

TEST(kt9_app_first_run_test, ASecondProgramOnTheSameRootIsRefused)
{
    temp_dir dir;
    const std::string root = dir.path() + "/root";
    child_process first({KT9_APP_PATH}, {"KT9_SIM_ROOT=" + root});
    ASSERT_TRUE(first.wait_for_path(root + "/tmp/kt9-event"));

    process_result second = run_process({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("simulator: another program (pid "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("runs on the simulator root " + root), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("KT9 app initializing"), std::string::npos) << "refused before it starts";

    write_exit(root + "/tmp/kt9-event");
    EXPECT_EQ(first.finish().status, 0);
    // Once the first has ended, the root is free again.
    ASSERT_FALSE(fs::exists(root + "/tmp/kt9-event"));
    child_process again({KT9_APP_PATH}, {"KT9_SIM_ROOT=" + root});
    ASSERT_TRUE(again.wait_for_path(root + "/tmp/kt9-event"));
    write_exit(root + "/tmp/kt9-event");
    EXPECT_EQ(again.finish().status, 0);
}

TEST(kt9_app_first_run_test, ScreenshotsGoOnlyToPngNamesAndNeverOverAnotherFile)
{
    app_session s;
    s.write_unit_file("/tmp/notes.png", "my notes\n");
    ASSERT_TRUE(s.start()) << s.log();

    EXPECT_EQ(s.ask("screenshot /tmp/shot.txt"), "error: a screenshot is written only to a name ending in .png\n");
    EXPECT_NE(s.ask("screenshot /tmp/notes.png").rfind("error: ", 0), std::string::npos);
    EXPECT_EQ(s.read_unit_file("/tmp/notes.png"), "my notes\n");
    EXPECT_FALSE(fs::exists(s.host("/tmp/shot.txt")));

    panel_shot shot;
    ASSERT_TRUE(s.screenshot("/tmp/panel.png", &shot));
    EXPECT_EQ(shot.w, 1280);
    EXPECT_EQ(shot.h, 800);
    // A second picture may replace the first: it is a PNG.
    EXPECT_TRUE(s.screenshot("/tmp/panel.png", &shot));
    EXPECT_EQ(s.stop().status, 0);
}
