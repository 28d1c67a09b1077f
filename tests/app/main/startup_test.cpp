/*
 * Drives startup_parse_args with built argv arrays and checks its status, what it printed and the
 * startup values and log mask it leaves. It returns 0 after printing usage for -h or --help and 1
 * for refused input. parse resets startup, puts a program path in front and captures stdout and
 * stderr around each call. The last test parses --uitimes inside the widgets fixture and counts
 * the redraw timing lines one enabled widget produces.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/main/cmdline.h"
#include "app/main/startup.h"
#include "brenmar/base/log.h"
#include "sim_fixture.h"
#include "widgets_fixture.h"

namespace
{

// Runs the command-line reader on `args` (without the program name) and
// gives its result with what it wrote.
struct parse_result {
    int status;
    std::string out, err;
};

// argv points into the strings of the copied args, which live until return, and ends with a null
// entry as a real argv does; startup is reset first so no case sees values left by the one before.
parse_result parse(std::vector<std::string> args)
{
    // A full path is passed so the usage text can show it cut down to the base name kt9_app.
    args.insert(args.begin(), "/kt9/app/kt9_app");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    startup = startup_values{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = startup_parse_args(static_cast<int>(args.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, out, err};
}

const char kUsage[] = "Usage: kt9_app [options]\n"
                      "    -h --help            Show this help\n"
                      "    -i --videoin         The video input to use (see Video Input Options)\n"
                      "    -s --videostd        The video standard to use (see Video Standard Options)\n"
                      "    -f --nofadeout       Disable the menu fade out\n"
                      "    -d --debug           Enable debugging messages\n"
                      "    -e --dev             Enable development mode\n"
                      "    -u --uitimes         Enable UI refresh time debug messages\n"
                      "    -r --framerates      Enable framerate debug messages\n"
                      "    -c --console         Enable logging to be sent to the console\n"
                      "    -y --sysbaseinitskip Skip base system initialization\n"
                      "\n"
                      "Video Input Options:\n"
                      "    fpga (default)       FPGA (16bit generic YCbCr)\n"
                      "    component            Component via TVP7002 (BT.1120)\n"
                      "\n"
                      "Video Standard Options:\n"
                      "    720P                 1280 x 720 progressive\n"
                      "    1024X768             1024 x 768 progressive\n"
                      "    1080I                1920 x 1080 interlaced\n";

class command_line_test : public ::testing::Test
{
protected:
    // The -d cases raise the log mask; log_reset in the destructor keeps that from reaching later
    // tests.
    ~command_line_test() override { log_reset(); }
};

TEST_F(command_line_test, HelpPrintsTheUsageWithTheProgramsBaseName)
{
    for (const char *opt : {"-h", "--help"}) {
        parse_result r = parse({opt});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kUsage);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(command_line_test, BadCommandLinesEndWithStatusOne)
{
    struct {
        std::vector<std::string> args;
        std::string err; // "" when getopt's own diagnostic is enough
    } cases[] = {
        {{"--videoin=hdmi"}, "kt9_app: error: invalid video input: hdmi\n"},
        {{"-i", "FPGA"}, "kt9_app: error: invalid video input: FPGA\n"},
        {{"-s", "4K"}, "kt9_app: error: invalid video standard: 4K\n"},
        {{"--videostd=720p"}, "kt9_app: error: invalid video standard: 720p\n"},
        {{"extra", "words"}, "kt9_app: error: invalid arguments: extra words \n"},
        {{"-d", "left"}, "kt9_app: error: invalid arguments: left \n"},
        {{"--bogus"}, ""},
        {{"-x"}, ""},
        {{"-w", "1"}, ""},
        {{"-i"}, ""},
    };
    // Only a case with its own message has stderr compared exactly; for unknown options and a
    // missing argument the test just requires that getopt wrote something.
    for (auto &c : cases) {
        parse_result r = parse(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        if (!c.err.empty())
            EXPECT_EQ(r.err, c.err) << c.args[0];
        else
            EXPECT_NE(r.err, "") << c.args[0] << ": getopt explains";
    }
    parse_result width = parse({"--displaywidth=1"});
    EXPECT_EQ(width.status, 1);
    EXPECT_EQ(width.err, "") << "displaywidth ends the program without a message of its own";
}

TEST_F(command_line_test, OptionsSetTheStartUpValues)
{
    struct {
        std::vector<std::string> args;
        startup_values expect;
        unsigned mask_bits;
    } cases[] = {
        {{}, {}, 0},
        {{"--displayheight=x"}, {.dev_mode = 1}, 0},
        {{"-e"}, {.dev_mode = 1}, 0},
        {{"-i", "component"}, {.video_input = VIDEO_INPUT_COMPONENT}, 0},
        {{"--videostd=1080I", "--videoin=fpga"}, {.video_standard = 3}, 0},
        {{"-s", "1024X768"}, {.video_standard = 2}, 0},
        {{"-f", "-y"}, {.no_fade = 1, .skip_base_init = 1}, 0},
        {{"-r"}, {.framerate_count_off = 0}, 0},
        {{"-d"}, {}, LOG_dbg},
        {{"--uitimes"}, {}, LOG_dbg},
    };
    for (auto &c : cases) {
        // Resetting the log for each case makes the LOG_dbg bit reflect only this case's options;
        // both -d and --uitimes set it.
        log_reset();
        parse_result r = parse(c.args);
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        // -1 is the status for an accepted command line after which start-up goes on, apart from 0
        // after help and 1 on an error.
        EXPECT_EQ(r.status, -1) << name;
        EXPECT_EQ(startup.video_input, c.expect.video_input) << name;
        EXPECT_EQ(startup.video_standard, c.expect.video_standard) << name;
        EXPECT_EQ(startup.no_fade, c.expect.no_fade) << name;
        EXPECT_EQ(startup.framerate_count_off, c.expect.framerate_count_off) << name;
        EXPECT_EQ(startup.skip_base_init, c.expect.skip_base_init) << name;
        EXPECT_EQ(startup.dev_mode, c.expect.dev_mode) << name;
        EXPECT_EQ(log_level_get_mask() & LOG_dbg, c.mask_bits) << name;
    }
}

// The timing lines of the widget core are what -u is for; debug messages
// alone would not show them.
class uitimes_test : public widgets_fixture
{
protected:
    // --uitimes switches timing output on in the widget core, which outlives the test, so it is
    // switched off again here.
    ~uitimes_test() override { widgets_log_times_enable(0); }
};

TEST_F(uitimes_test, UiTimesSwitchesTheRedrawTimingLinesOn)
{
    EXPECT_EQ(parse({"--uitimes"}).status, -1);
    widget_t *w = widget_create(0, 0, 8, 8);
    widget_enable(w, 1);
    redraw();
    int timing_lines = 0;
    // rfind at position 0 is a prefix test: it counts the lines that begin with gen-total.
    for (const std::string &line : log_.lines())
        timing_lines += line.rfind("gen-total: ", 0) == 0;
    EXPECT_EQ(timing_lines, 1);
    widget_delete(w);
}

} // namespace
