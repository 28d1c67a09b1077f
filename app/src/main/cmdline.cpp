// The command line of kt9_app: the options, their values and the usage
// text.
#include "app/main/cmdline.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <libgen.h>
#include <string>

#include "app/main/startup.h"
#include "app/video/video.h"
#include "brenmar/base/log.h"
#include "brenmar/gui/widgets.h"

namespace
{

// Used only as the name in error messages, so these stay the same however the program was started.
const char kProgram[] = "kt9_app";

// A printf format whose one %s takes the base name of argv[0], so "/usr/bin/kt9_app -h" prints
// "Usage: kt9_app [options]".
const char kUsage[] = "Usage: %s [options]\n"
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

// Each long name returns its short letter, so "--debug" and "-d" reach the same case below.
const struct option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"videoin", required_argument, nullptr, 'i'},
    {"videostd", required_argument, nullptr, 's'},
    {"displaywidth", required_argument, nullptr, 'w'},
    {"displayheight", required_argument, nullptr, 'e'},
    {"nofadeout", no_argument, nullptr, 'f'},
    {"debug", no_argument, nullptr, 'd'},
    {"dev", no_argument, nullptr, 'e'},
    {"uitimes", no_argument, nullptr, 'u'},
    {"framerates", no_argument, nullptr, 'r'},
    {"console", no_argument, nullptr, 'c'},
    {"sysbaseinitskip", no_argument, nullptr, 'y'},
    {nullptr, 0, nullptr, 0},
};

} // namespace

int startup_parse_args(int argc, char **argv)
{
    // With glibc, 0 rather than 1 also resets getopt's internal state.
    optind = 0; // a fresh scan, also when called more than once
    int opt;
    // A letter followed by ':' takes a value, which getopt_long leaves in optarg.
    while ((opt = getopt_long(argc, argv, "hi:s:fdeurcy", long_options, nullptr)) != -1) {
        switch (opt) {
        case 'h': {
            // basename may write into its argument, so it gets a copy rather than argv[0] itself.
            std::string copy = argv[0];
            printf(kUsage, basename(copy.data()));
            return 0;
        }
        case 'i':
            // Matching is exact and case-sensitive, so "FPGA" is refused.
            if (strcmp(optarg, "fpga") == 0) {
                startup.video_input = VIDEO_INPUT_FPGA;
            } else if (strcmp(optarg, "component") == 0) {
                startup.video_input = VIDEO_INPUT_COMPONENT;
            } else {
                fprintf(stderr, "%s: error: invalid video input: %s\n", kProgram, optarg);
                return 1;
            }
            break;
        case 's':
            if (strcmp(optarg, "720P") == 0) {
                // The numbers follow the order of the usage text; a lower-case "720p" falls to the
                // error below.
                startup.video_standard = 1;
            } else if (strcmp(optarg, "1024X768") == 0) {
                startup.video_standard = 2;
            } else if (strcmp(optarg, "1080I") == 0) {
                startup.video_standard = 3;
            } else {
                fprintf(stderr, "%s: error: invalid video standard: %s\n", kProgram, optarg);
                return 1;
            }
            break;
        // Only "--displaywidth" can reach this, as the short string has no 'w'; it ends parsing
        // with 1, like an error.
        case 'w': return 1;
        case 'f': startup.no_fade = 1; break;
        case 'd': log_level_enable(LOG_dbg); break;
        case 'e': startup.dev_mode = 1; break;
        // Also turns on debug-level logging, as -d does.
        case 'u':
            widgets_log_times_enable(1);
            log_level_enable(LOG_dbg);
            break;
        case 'r':
            // Clearing this goes together with enabling framerate logging.
            startup.framerate_count_off = 0;
            video_framerate_log_enable(1);
            break;
        case 'c': log_enable_console(1); break;
        case 'y': startup.skip_base_init = 1; break;
        // getopt_long returns '?' for an unknown option or a missing value, and prints its own
        // message first.
        default: return 1;
        }
    }
    // getopt_long moves non-options to the end, so "kt9_app foo -d" takes -d and then lists "foo"
    // here.
    if (optind < argc) {
        fprintf(stderr, "%s: error: invalid arguments: ", kProgram);
        for (int i = optind; i < argc; ++i)
            fprintf(stderr, "%s ", argv[i]);
        fprintf(stderr, "\n");
        return 1;
    }
    // -1 means every option was taken, unlike 0 after the help text and 1 on an error.
    return -1;
}
