// kt9_app as a program on the simulator: what a person running it sees, and
// proof that nothing outside the simulator root is touched.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    app_session app;
    const std::string root = app.root();
    // The pipe exists once the UI core is up; the main loop reads it.
    ASSERT_TRUE(app.start({"--console"}, {}, "")) << app.log();
    process_result r = app.stop();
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

// However the program is ended, from its console or by a signal, it shuts
// down in order: the console has its line editing back, and neither the
// pipes nor the lock of the run are left behind.
TEST(kt9_app_process_test, EveryEndGivesTheConsoleBackAndLeavesNothingBehind)
{
    struct {
        const char *name;
        int signal; // 0: the key
        const char *key;
    } cases[] = {
        {"ESC", 0, "\x1b"},
        {"SIGINT", SIGINT, nullptr},
        {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr},
    };
    for (auto &c : cases) {
        test_pty console;
        app_session app;
        app.set_console(console.path());
        ASSERT_TRUE(app.start({"--console"})) << c.name << app.log();
        EXPECT_FALSE(console.canonical()) << c.name << ": keys arrive one by one while it runs";
        if (c.signal)
            app.signal(c.signal);
        else
            console.type(c.key);
        process_result r = app.wait_end();
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        EXPECT_NE(r.out.find("KT9 app all done\n"), std::string::npos) << c.name << r.out;
        if (c.signal) {
            EXPECT_NE(r.out.find(std::string("signal ") + c.name + ": shutting down\n"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(console.canonical()) << c.name;
        for (const char *left : {"/tmp/kt9-event", "/.sim/control", "/.sim/lock"})
            EXPECT_FALSE(fs::exists(fs::symlink_status(app.host(left)))) << c.name << ": " << left;
    }
}

// Ctrl-\ (asked of a program that no longer answers) and the faults end it
// at once, with a backtrace and status 1, and give the console back.
TEST(kt9_app_process_test, QuitAndFaultsGiveTheConsoleBack)
{
    const std::pair<int, const char *> signals[] = {{SIGQUIT, "SIGQUIT"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
    for (auto [sig, name] : signals) {
        SCOPED_TRACE(name);
        test_pty console;
        app_session app;
        app.set_console(console.path());
        ASSERT_TRUE(app.start({"--console"})) << app.log();
        ASSERT_FALSE(console.canonical());
        app.signal(sig);
        process_result r = app.wait_end();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string("Signal ") + name + "\nBacktrace\n"), std::string::npos) << r.err;
        EXPECT_TRUE(console.canonical());
    }
}

// Started as a background job of an interactive shell ("kt9_app &"), the
// program runs without touching the terminal, which stays the shell's (a
// change of its mode, or a read, would have the kernel stop the program);
// brought to the foreground ("fg"), it takes the terminal for its keys,
// and ESC there ends it with the terminal given back.
TEST(kt9_app_process_test, ABackgroundStartTakesTheConsoleOnlyInTheForeground)
{
    test_pty console;
    app_session app;
    app.set_job_console(console.path());
    ASSERT_TRUE(app.start({"--console"})) << app.wait_end(0).err;
    EXPECT_TRUE(app.advance_ms(500)) << app.log();
    EXPECT_TRUE(console.canonical());

    app.foreground();
    EXPECT_TRUE(app.until([&] { return !console.canonical(); })) << app.log();
    console.type("\x1b");
    process_result r = app.wait_end();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("event: user-input: exit\n"), std::string::npos) << r.out;
    EXPECT_TRUE(console.canonical());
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
        app_session app;
        const std::string root = app.root();
        app.write_unit_file("/etc/kt9-version", "3.0|abc\n");
        app.write_unit_file("/.sim/mtd2.bin", fdt_builder()
                                                  .begin_node("")
                                                  .begin_node("version_blob")
                                                  .property("data", c.flashed)
                                                  .end_node()
                                                  .end_node()
                                                  .build());
        if (c.flag_set)
            app.write_unit_file("/.sim/mtd3.bin", "upgrade\n");

        ASSERT_TRUE(app.start({"--console"}, {}, "")) << c.name;
        process_result r = app.stop();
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
    app_session app;
    const std::string root = app.root();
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

    app.set_working_directory(cwd);
    ASSERT_TRUE(app.start({}, {"HOME=" + home}, "")) << app.log();
    EXPECT_EQ(app.stop().status, 0);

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

// The buttons, wheel and sensors of the simulated MSP430, driven through the
// control channel, reach the main loop through the chip's interrupt, the
// driver's thread and event_get.
TEST(kt9_app_process_test, ControlChannelInputReachesTheMainLoopThroughTheMSP430)
{
    app_session app;
    ASSERT_TRUE(app.start()) << app.log();
    for (const char *command : {"click 3", "wheel left 2", "prox 2 in", "tally 1"})
        EXPECT_EQ(app.ask(command), "ok\n") << command;
    EXPECT_EQ(app.ask("press 9"), "error: usage: press 1-8\n");
    EXPECT_TRUE(app.wait_for_log("event: expansion-detect: tally-change\n")) << app.log();
    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string log = r.out + r.err;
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
    app_session app;
    app.write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
                                                "!config.user_tag: kt9-config-v3\n"
                                                "opt.scope.vectorscope.on: 1\n"
                                                "opt.scope.vectorscope.size: 'full_screen'\n"
                                                "opt.scope.vectorscope.intensity: 100\n");
    ASSERT_TRUE(app.start()) << app.log();
    const std::string on = "function vectorscope value 1 state on\n";
    EXPECT_NE(app.ask("features", on).find(on), std::string::npos);
    const std::string plane = "fb3: 768x768 virt 768x2304 bpp 16 yoffset";
    EXPECT_NE(app.ask("panel", plane).find(plane), std::string::npos);

    // 768 x 768 centred at (256, 16), three pixels a code value, Cr upward:
    // the yellow, cyan, green, magenta, red and blue bars.
    const int targets[][2] = {{44, 136}, {147, 44}, {63, 52}, {193, 204}, {109, 212}, {212, 120}};
    auto lit = [](uint32_t rgb) { return (rgb & 0xff) >= 200 && ((rgb >> 8) & 0xff) >= 200 && (rgb >> 16) >= 200; };
    auto all_lit = [&](const panel_shot &s) {
        for (auto &t : targets)
            if (!lit(s.at(256 + 3 * t[0] + 1, 16 + 768 - 3 * (t[1] + 1) + 1)))
                return false;
        return true;
    };
    panel_shot panel;
    EXPECT_TRUE(app.screenshot_until(all_lit, &panel));
    ASSERT_EQ(panel.w, 1280);
    // Halfway between the targets, and beside the scope, dark.
    EXPECT_FALSE(lit(panel.at(256 + 3 * 86, 16 + 768 - 3 * 171)));
    EXPECT_EQ(panel.at(100, 400), 0u);

    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ((r.out + r.err).find("overlays init failed"), std::string::npos);
}

// A settings file saved on any system reads alike: its line ends are LF,
// CR LF or CR (the last line's LF included, as an editor may leave it).
TEST(kt9_app_process_test, SettingsFilesOfEveryLineEndAreRead)
{
    struct {
        const char *name;
        const char *line_end;
        const char *last;
    } cases[] = {
        {"CR LF", "\r\n", "\r\n"},
        {"CR, the last line LF", "\r", "\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        app_session app;
        app.write_unit_file("/media/flash/kt9.cnf", std::string("!config.format_version: v2") + c.line_end +
                                                        "!config.user_tag: kt9-config-v3" + c.line_end +
                                                        "opt.scope.vectorscope.on: 1" + c.last);
        ASSERT_TRUE(app.start()) << app.log();
        const std::string on = "function vectorscope value 1 state on\n";
        EXPECT_NE(app.ask("features", on).find(on), std::string::npos);
        process_result r = app.stop();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ((r.out + r.err).find("could not be loaded"), std::string::npos) << r.out << r.err;
        EXPECT_FALSE(fs::exists(app.host("/media/flash/kt9.cnf.bad")));
    }
}

// An event line is what ends with a line end, however many writes of one
// writer carry it: "scroll-" then "left" is one event, and 120 bytes then
// "scroll-left" one line over the bound of 127 bytes, dropped whole.
TEST(kt9_app_process_test, AnEventLineSplitAcrossWritesIsOneLine)
{
    app_session app;
    ASSERT_TRUE(app.start()) << app.log();
    const int writer = open(app.host("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << strerror(errno);
    auto put = [&](const std::string &text) {
        EXPECT_EQ(write_to_pipe(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // The main loop reads what came before the rest follows.
        EXPECT_TRUE(app.advance_ms(100));
    };
    put("scroll-");
    put("left\n");
    EXPECT_TRUE(app.wait_for_log("event: user-input: scroll-left\n")) << app.log();
    put(std::string(120, 'x'));
    put("scroll-left\n");
    EXPECT_TRUE(app.wait_for_log("event pipe: dropped a line of 132 bytes")) << app.log();
    EXPECT_EQ(app.log_count("event: user-input: scroll-left\n"), 1) << app.log();
    close(writer);

    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = r.out + r.err;
    EXPECT_EQ(text.find("read from event pipe"), std::string::npos) << text;
}

} // namespace

// What a first run shows a person: the usage text without side effects, a
// console without library noise that stays current when redirected, a pipe
// that works even after a stray write made a file of it, and a clear refusal
// of a second program on the same root.
TEST(kt9_app_first_run_test, HelpAndBadCommandLinesCreateNoSimulatorRoot)
{
    struct row {
        std::vector<std::string> args;
        int status;
        const char *says; // on standard output for the usage, else on standard error
    };
    const row rows[] = {
        {{"-d", "--help"}, 0, "Usage: kt9_app [options]\n"},
        {{"-h"}, 0, "Usage: kt9_app [options]\n"},
        {{"-i", "hdmi"}, 1, "kt9_app: error: invalid video input: hdmi\n"},
        {{"--videostd", "4K"}, 1, "kt9_app: error: invalid video standard: 4K\n"},
        {{"-d", "stray"}, 1, "kt9_app: error: invalid arguments: stray \n"},
        {{"--bogus"}, 1, "--bogus"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.args.back());
        temp_dir dir;
        const std::string root = dir.path() + "/root";
        std::vector<std::string> argv = {KT9_APP_PATH};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        process_result p = run_process(argv, {"KT9_SIM_ROOT=" + root});
        EXPECT_EQ(p.status, r.status) << p.err;
        EXPECT_NE((r.status == 0 ? p.out : p.err).find(r.says), std::string::npos) << p.out << p.err;
        EXPECT_FALSE(fs::exists(root));
    }
}

// The start-up lines scroll the first hint away: it comes again once the
// program takes input, each time with a line for a clock that is not real
// time.
TEST(kt9_app_first_run_test, TheHintComesAgainOnceReadyAndNamesAClockThatIsNotRealTime)
{
    struct row {
        const char *env;
        const char *clock; // how the clock's line names it; nullptr: no such line
    };
    const row rows[] = {
        {"KT9_SIM_CLOCK=manual", "(KT9_SIM_CLOCK=manual): it stands still"},
        {"KT9_SIM_CLOCK=auto", "(KT9_SIM_CLOCK=auto): every wait ends at once"},
        {"KT9_SIM_CLOCK=", nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.env);
        app_session app;
        const std::string &root = app.root();
        ASSERT_TRUE(app.start({"--console"}, {r.env})) << app.log();
        process_result p = app.stop();
        EXPECT_EQ(p.status, 0) << p.err;
        const size_t ready = p.out.find("KT9 app ready");
        ASSERT_NE(ready, std::string::npos) << p.out;
        const std::string at_start = p.out.substr(0, p.out.find("KT9 app initializing...\n"));
        const std::string once_ready = p.out.substr(ready, p.out.find("event: user-input: exit") - ready);
        for (const std::string &part : {at_start, once_ready}) {
            EXPECT_NE(part.find("simulator: a picture of the panel: echo screenshot /tmp/panel.png > " + root +
                                "/.sim/control, then open " + root + "/tmp/panel.png\n"),
                      std::string::npos)
                << part;
            EXPECT_NE(part.find("simulator: to quit, press ESC in this terminal, or: echo exit > " + root +
                                "/tmp/kt9-event\n"),
                      std::string::npos)
                << part;
            const std::string not_real = "simulator: the clock is not real time ";
            EXPECT_EQ(part.find(not_real + (r.clock ? r.clock : "")) != std::string::npos, r.clock != nullptr) << part;
        }
    }
}

TEST(kt9_app_first_run_test, AStaleFileAtThePipeIsReplacedAndTheConsoleIsCleanAndCurrent)
{
    app_session app;
    // What "echo exit > .../tmp/kt9-event" leaves while no program runs.
    app.write_unit_file("/tmp/kt9-event", "exit\n");
    // And what "echo tally 1 >> .../.sim/control" leaves.
    app.write_unit_file("/.sim/control", "tally 1\n");
    // The program's own output must be current in a file.
    ASSERT_TRUE(app.start()) << app.log();
    EXPECT_TRUE(fs::is_fifo(app.host("/tmp/kt9-event")));
    EXPECT_TRUE(fs::is_fifo(app.host("/.sim/control")));
    EXPECT_EQ(app.ask("tally 0"), "ok\n");
    EXPECT_NE(app.log().find("/.sim/control was a plain file, now the control channel again"), std::string::npos)
        << app.log();

    ASSERT_TRUE(app.event("\x1b[31m\x01"));
    ASSERT_TRUE(app.wait_for_log("invalid event id read from event pipe: [\\x1b[31m\\x01]\n")) << app.log();
    process_result r = app.stop();
    EXPECT_EQ(r.status, 0);

    const std::string text = r.out + r.err;
    EXPECT_NE(text.find("event pipe: replaced a stale file at /tmp/kt9-event\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "raw escape bytes reached the console";
    EXPECT_NE(text.find("KT9 app all done\n"), std::string::npos);
}

// The state letter of one of this process's threads ('S' while it sleeps
// in a system call).
char thread_state(long tid)
{
    std::string stat = read_file("/proc/self/task/" + std::to_string(tid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST(kt9_app_first_run_test, AWriterToTheControlChannelIsNeverLeftWaiting)
{
    app_session app;
    const std::string control = app.host("/.sim/control");
    // What a program killed outright leaves: the pipe with no reader, and a
    // command written to it waiting in open().
    fs::create_directories(app.host("/.sim"));
    ASSERT_EQ(mkfifo(control.c_str(), 0600), 0) << strerror(errno);
    // A second name for that pipe, to let the writer go should the start
    // not do it.
    const std::string kept = control + ".kept";
    ASSERT_EQ(link(control.c_str(), kept.c_str()), 0) << strerror(errno);
    auto release_writer = [&kept] {
        int fd = open(kept.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    };
    std::atomic<long> writer_tid{0};
    // What the writer's write gave: its length, as into a plain file.
    std::future<ssize_t> writer = std::async(std::launch::async, [&] {
        // A broken pipe is an error of the write here, not the test's end.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        writer_tid = syscall(SYS_gettid);
        int fd = open(control.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return ssize_t{-1};
        const ssize_t wrote = write(fd, "tally 1\n", 8);
        close(fd);
        return wrote;
    });
    // However the test ends, the writer must not outlive it.
    struct on_exit {
        std::function<void()> run;
        ~on_exit() { run(); }
    } release_at_end{release_writer};
    // Asleep means waiting in open() for a reader: it does nothing else.
    bool waiting = false;
    for (int i = 0; i < 60000 && !waiting; ++i) {
        waiting = writer_tid != 0 && thread_state(writer_tid) == 'S';
        if (!waiting)
            usleep(1000);
    }
    ASSERT_TRUE(waiting);

    ASSERT_TRUE(app.start()) << app.log();
    const bool released = writer.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!released)
        release_writer();
    EXPECT_TRUE(released) << "a writer from before the start still waits";
    EXPECT_EQ(writer.get(), 8) << "the writer's write failed";
    EXPECT_EQ(app.ask("tally 0"), "ok\n");
    ASSERT_TRUE(
        app.wait_for_log("simulator: what was written to the control channel before this start is not carried out\n"));

    EXPECT_EQ(app.stop().status, 0);
    // Once the program has ended, a command leaves a plain file instead of
    // waiting for a reader.
    EXPECT_FALSE(fs::exists(fs::symlink_status(control))) << "the pipe outlived its reader";
}

TEST(kt9_app_first_run_test, ASecondProgramOnTheSameRootIsRefused)
{
    app_session first;
    const std::string root = first.root();
    ASSERT_TRUE(first.start({}, {}, ""));

    process_result second = run_process({KT9_APP_PATH, "--console"}, {"KT9_SIM_ROOT=" + root});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("simulator: another program (pid "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("runs on the simulator root " + root), std::string::npos) << second.err;
    EXPECT_EQ(second.out.find("KT9 app initializing"), std::string::npos) << "refused before it starts";

    EXPECT_EQ(first.stop().status, 0);
    // Once the first has ended, the root is free again.
    ASSERT_FALSE(fs::exists(root + "/tmp/kt9-event"));
    ASSERT_TRUE(first.start({}, {}, ""));
    EXPECT_EQ(first.stop().status, 0);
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
