// Entry of kt9_app: the command line, the start-up phases in their fixed
// order, the hand-over to the main loop and the shutdown after it.
//
// Each phase lists the steps of the modules that exist; a module that lands
// later adds its step at its place in the sequence.
#include "app/main/startup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libgen.h>
#include <string>

#include "app/base/kmod.h"
#include "app/base/sdcard.h"
#include "app/base/sound.h"
#include "app/base/system.h"
#include "app/base/tasks.h"
#include "app/base/uevent.h"
#include "app/config/config_ctrl.h"
#include "app/config/config_def.h"
#include "app/devices/fpga_fixer.h"
#include "app/devices/wireless.h"
#include "app/main/main_loop.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "app/video/tvpxxxx_loader.h"
#include "app/video/video.h"
#include "brenmar/base/debug.h"
#include "brenmar/base/event.h"
#include "brenmar/base/hw_types.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/version.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"

#ifndef KT9_BUILD_DATE
#define KT9_BUILD_DATE "unknown"
#endif
#ifndef KT9_HOSTNAME
#define KT9_HOSTNAME "kt9"
#endif

startup_values startup;

namespace
{

const char kProgram[] = "kt9_app";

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

const char *const kModulesParams[] = {
    "allowOverlap=1",          "phys_start=0x87000000",
    "phys_end=0x88000000",     "pools=64x56,1x146,2x24320,3x81920,6x4096,2x1548288,3x3072000,2x1044480,3x522240",
    "phys_start_1=0x00001000", "phys_end_1=0x00008000",
    "pools_1=1x28672",
};

constexpr uint32_t kIrqkWaitMs = 1000;
constexpr size_t kVersionMax = 256;
const char kLogDirectory[] = "/media/sdcard/kt9logs";
const char kBootSound[] = "/kt9/sounds/boot-sound";

uint32_t start_ms;

const char kFontFile[] = "../graphics/futura-medium-bt.ttf";
const char kLogoFile[] = "../graphics/startup_logo.jpg";
constexpr uint32_t kAccentColor = 0xff20a200;

// The UI core's fonts, kept for the life of the process.
struct ui_fonts {
    font_t *size20 = nullptr;
    font_t *size24 = nullptr;
    font_t *size30 = nullptr;
};
ui_fonts fonts;

sysmsg_resources sysmsg_res;
popup_resources popup_res;
confirm_ctrl_resources confirm_res;

// Alive from logo_display until the end of start-up.
image_t *logo_image;
widget_t *logo_widget;

widget_t *letterbox_top;
widget_t *letterbox_bottom;

const char *kDismiss[] = {"Dismiss"};
confirm_ctrl_request dev_mode_notice = {
    "Development Mode", "The KT9 is currently running in development mode.", kDismiss, 1, 0, nullptr};
confirm_ctrl_request recovery_notice = {
    "The Image Engine is running in recovery mode.", "Please perform a firmware upgrade.", kDismiss, 1, 0, nullptr};

constexpr rect_size_t kOsdSize = {1280, 800};

rect_size_t video_size(int standard)
{
    rect_size_t size;
    video_standard_size(&size, standard);
    return size;
}

const char *video_input_name(int input) { return input == VIDEO_INPUT_COMPONENT ? "component" : "fpga"; }

// The boot environment starts the program in "/"; its resources are found
// relative to "/kt9/app".
int enter_working_directory()
{
    char cwd[4096];
    if (!plat_getcwd(cwd, sizeof(cwd))) {
        LOGMSG(LOG_warn, "failed to get current directory\n");
        return 0;
    }
    if (strcmp(cwd, "/") != 0)
        return 0;
    if (plat_chdir("/kt9/app") != 0) {
        LOGMSG(LOG_err, "failed to change to default working directory: %s\n", strerror(errno));
        return -1;
    }
    setenv("PATH", "/sbin:/usr/sbin:/bin:/usr/bin", 1);
    return 0;
}

void log_check_app_versions()
{
    char executing[kVersionMax];
    version_get_full_executing_system(executing, sizeof(executing));
    LOGMSG(LOG_info, "s/w version: executing system: '%s'\n", executing);
    // A pending upgrade (or a flag that cannot be read) is finished once the
    // system that runs is the one on flash.
    if (upgrade_flag_check() == 0)
        return;
    char flashed[kVersionMax];
    version_get_full_flashed_system(flashed, sizeof(flashed));
    LOGMSG(LOG_info, "s/w version: flashed system: '%s'\n", flashed);
    if (strncmp(executing, flashed, kVersionMax) == 0)
        upgrade_flag_clear();
}

void log_slave_versions()
{
    char text[kVersionMax];
    version_get_msp430(text, sizeof(text));
    LOGMSG(LOG_info, "h/w version: MSP430 firmware: '%s'\n", text);
    version_get_fpga(text, sizeof(text));
    LOGMSG(LOG_info, "h/w version: image processor: '%s'\n", text);
}

int load_module(const char *name, const char *path, bool with_params)
{
    if (module_is_loaded(name))
        return 0;
    if (with_params)
        return insmod(path, kModulesParams[0], kModulesParams[1], kModulesParams[2], kModulesParams[3],
                      kModulesParams[4], kModulesParams[5], kModulesParams[6], static_cast<const char *>(nullptr));
    return insmod(path, static_cast<const char *>(nullptr));
}

int load_modules()
{
    LOGMSG(LOG_info, "modules init...\n");
    if (load_module("cmemk", "../modules/cmem/cmemk.ko", true) != 0 ||
        load_module("edmak", "../modules/edma/edmak.ko", false) != 0 ||
        load_module("irqk", "../modules/irq/irqk.ko", false) != 0) {
        LOGMSG(LOG_err, "failed to load modules\n");
        return -1;
    }
    uint32_t wait_start = plat_monotonic_ms();
    while (!path_is_device("/dev/irqk")) {
        if (plat_monotonic_ms() - wait_start > kIrqkWaitMs) {
            LOGMSG(LOG_err, "irqk: device file not found\n");
            LOGMSG(LOG_err, "failed to load modules\n");
            return -1;
        }
        LOGMSG(LOG_dbg, "irqk: waiting for device file...\n");
        plat_sleep_ms(10);
    }
    return 0;
}

void system_base_init()
{
    LOGMSG(LOG_info, "system base init...\n");
    const char *name = product_short_name();
    if (plat_sethostname(name, strlen(name)) != 0)
        LOGMSG(LOG_warn, "failed to set hostname: %s\n", strerror(errno));
}

// The backlight, or the OLED panel on the OLED model.
void display_enable(int enable)
{
    if (hw_get_model() == HW_MODEL_OLED)
        msp430_oled_panel_enable(enable);
    else
        msp430_backlight_enable(enable);
}

int ui_core_init()
{
    tasks_init();
    LOGMSG(LOG_info, "ui core init...\n");
    if (event_init() != 0) {
        LOGMSG(LOG_err, "events init failed\n");
        return -1;
    }
    startup.events_ready = 1;
    if (response_ctrl_init() != 0) {
        LOGMSG(LOG_err, "response ctrl init failed\n");
        return -1;
    }
    if (kt9_fb_init(kOsdSize, video_size(startup.video_standard)) != 0) {
        LOGMSG(LOG_err, "framebuffer init failed\n");
        return -1;
    }
    if (widgets_init() != 0) {
        LOGMSG(LOG_err, "widget backend init failed\n");
        return -1;
    }
    // Fonts are loaded once; a missing one is handed on as NULL.
    if (!fonts.size20) {
        fonts.size20 = font_load(kFontFile, 20);
        fonts.size24 = font_load(kFontFile, 24);
        fonts.size30 = font_load(kFontFile, 30);
    }
    sysmsg_res = {fonts.size20, fonts.size30, image_load("../graphics/toggle_on.tga")};
    if (sysmsg_init(&sysmsg_res) != 0) {
        LOGMSG(LOG_err, "user system messages init failed\n");
        return -1;
    }
    popup_res = {fonts.size30};
    if (popup_init(&popup_res) != 0) {
        LOGMSG(LOG_info, "notification-ctrl init failed\n");
        return -1;
    }
    return 0;
}

void show_logo()
{
    LOGMSG(LOG_info, "displaying logo...\n");
    uint32_t start = plat_monotonic_ms();
    logo_image = image_load(kLogoFile);
    if (logo_image) {
        int sw = 0, sh = 0, iw = 0, ih = 0;
        widgets_get_screen_size(&sw, &sh);
        image_info(logo_image, &iw, &ih);
        logo_widget = widget_create((sw - iw) / 2, (sh - ih) / 2, iw, ih);
        widget_add_image(logo_widget, 0, 0, logo_image);
        widget_enable(logo_widget, 1);
        widgets_redraw();
    }
    display_enable(1);
    LOGMSG(LOG_dbg, "logo display: %dmsec\n", static_cast<int>(plat_monotonic_ms() - start));
}

void logo_remove()
{
    if (logo_widget)
        widget_delete(logo_widget);
    logo_widget = nullptr;
    if (logo_image)
        image_delete(logo_image);
    logo_image = nullptr;
}

// Black bars above and below the 720-line picture.
void letterbox_bars_show()
{
    int sw = 0, sh = 0;
    widgets_get_screen_size(&sw, &sh);
    const int h = (sh - 720) / 2;
    letterbox_top = widget_create(0, 0, sw, h);
    letterbox_bottom = widget_create(0, sh - h, sw, h);
    for (widget_t *bar : {letterbox_top, letterbox_bottom}) {
        widget_set_bg_color(bar, 0xff000000);
        widget_set_opaque(bar, 1);
        widget_enable(bar, 1);
    }
}

// The FPGA starts its recovery (golden) image when the main image in its
// configuration flash is broken; the user must be told.
void check_for_gold_fpga()
{
    int major = 0, minor = 0;
    if (fpga_revision(&major, &minor, nullptr) != 0) {
        LOGMSG(LOG_err, "failed to get fpga revision\n");
        return;
    }
    if (major & 0x80) {
        LOGMSG(LOG_info, "fpga running in recovery mode\n");
        confirm_ctrl_present(&recovery_notice);
    }
}

// A failure of the hardware or main phase: the user sees the terminal
// system message while the main loop runs.
int hw_init()
{
    LOGMSG(LOG_info, "hw init: MSP430...\n");
    if (msp430_init() != 0) {
        LOGMSG(LOG_err, "MSP430 init failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "hw init: FPGA...\n");
    if (fpga_init() != 0) {
        LOGMSG(LOG_err, "FPGA init failed\n");
        return -1;
    }
    show_logo();
    return 0;
}

int system_main_init()
{
    LOGMSG(LOG_info, "system main init...\n");
    if (!media_mounted("/media/flash")) {
        if (plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr) != 0) {
            int err = errno;
            LOGMSG(LOG_err, "failed to mount flash filesystem: [%d] %s\n", err, strerror(err));
            return -1;
        }
    }
    if (uevent_init() != 0 || sdcard_init() != 0)
        return -1;
    if (sdcard_mounted()) {
        if (path_is_dir(kLogDirectory)) {
            LOGMSG(LOG_info, "sd card contains log directory\n");
            if (syslog_start((std::string(kLogDirectory) + "/syslog").c_str()) != 0)
                LOGMSG(LOG_err, "failed to start syslog\n");
            // Stopped at shutdown even when the start failed half-way.
            startup.syslog_started = 1;
        } else {
            LOGMSG(LOG_info, "sd card doesn't contain log directory\n");
        }
    }
    return subsystems_init();
}

void system_main_uninit()
{
    if (startup.syslog_started) {
        LOGMSG(LOG_info, "stopping syslog...\n");
        if (syslog_stop() != 0)
            LOGMSG(LOG_warn, "warning: failed to stop syslog\n");
    }
}

} // namespace

const char *product_short_name(void) { return KT9_HOSTNAME; }

void logo_display(void) { show_logo(); }

int startup_parse_args(int argc, char **argv)
{
    optind = 0; // a fresh scan, also when called more than once
    int opt;
    while ((opt = getopt_long(argc, argv, "hi:s:fdeurcy", long_options, nullptr)) != -1) {
        switch (opt) {
        case 'h': {
            std::string copy = argv[0];
            printf(kUsage, basename(copy.data()));
            return 0;
        }
        case 'i':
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
        case 'w': return 1;
        case 'f': startup.no_fade = 1; break;
        case 'd': log_level_enable(LOG_dbg); break;
        case 'e': startup.dev_mode = 1; break;
        case 'u': log_level_enable(LOG_dbg); break;
        case 'r':
            startup.framerate_count_off = 0;
            video_framerate_log_enable(1);
            break;
        case 'c': log_enable_console(1); break;
        case 'y': startup.skip_base_init = 1; break;
        default: return 1;
        }
    }
    if (optind < argc) {
        fprintf(stderr, "%s: error: invalid arguments: ", kProgram);
        for (int i = optind; i < argc; ++i)
            fprintf(stderr, "%s ", argv[i]);
        fprintf(stderr, "\n");
        return 1;
    }
    return -1;
}

int subsystems_init(void)
{
    LOGMSG(LOG_info, "subsystem init: TVPxxx...\n");
    if (tvpxxxx_background_init() != 0) {
        LOGMSG(LOG_err, "TVPxxx init failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "subsystem init: sound...\n");
    if (sound_init() != 0) {
        LOGMSG(LOG_err, "sound init failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "subsystem init: wireless..\n");
    if (wireless_init() != 0) {
        LOGMSG(LOG_err, "wireless init failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "subsystem init: fpga_fixer...\n");
    if (fpga_fixer_start() != 0) {
        LOGMSG(LOG_err, "fpga_fixer start failed\n");
        return -1;
    }
    sound_set_volume(100);
    sound_play(kBootSound);

    LOGMSG(LOG_info, "subsystem init: configuration...\n");
    if (config_ctrl_init("/media/flash/kt9.cnf") != 0) {
        LOGMSG(LOG_err, "config init failed\n");
        return -1;
    }
    // Without a file or with a broken one the defaults stay in force.
    config_def_init();
    config_ctrl_restore_defaults(0);
    config_ctrl_start();

    LOGMSG(LOG_info, "subsystem init: video...\n");
    if (video_init(video_input_name(startup.video_input), startup.video_standard) != 0) {
        LOGMSG(LOG_info, "video init failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "subsystem init: UI...\n");
    letterbox_bars_show();
    confirm_res = {fonts.size24, fonts.size20, fonts.size20, kAccentColor};
    if (confirm_ctrl_init(&confirm_res) != 0) {
        LOGMSG(LOG_err, "confirm-ctrl init failed\n");
        return -1;
    }
    return 0;
}

void subsystems_uninit(void)
{
    confirm_ctrl_uninit();
    video_uninit();
    wireless_uninit();
    // The sound thread ends with the program; stopping it here keeps a
    // sound from playing on while everything else goes down.
    sound_uninit();
    fpga_fixer_stop();
    // The decoder loader is never joined, but the platform must not be
    // taken down under it while it still sends.
    tvpxxxx_background_wait();
    // Last: the store thread writes a pending change before it ends.
    config_ctrl_uninit();
}

void ui_core_uninit(void)
{
    logo_remove();
    popup_uninit();
    sysmsg_uninit();
    image_delete(sysmsg_res.ok_image);
    sysmsg_res = {};
    letterbox_top = letterbox_bottom = nullptr;
    widgets_uninit();
    kt9_fb_uninit();
    response_ctrl_uninit();
    event_uninit();
    startup.events_ready = 0;
    tasks_uninit();
}

int app_main(int argc, char **argv)
{
    startup = startup_values{};
    start_ms = plat_monotonic_ms();
    printf("%s created %s\n", argv[0], KT9_BUILD_DATE);
    fflush(stdout);
    install_crash_handlers();

    int status = startup_parse_args(argc, argv);
    if (status >= 0)
        return status;

    LOGMSG(LOG_info, "%s created %s\n", argv[0], KT9_BUILD_DATE);
    LOGMSG(LOG_info, "KT9 app initializing...\n");
    if (enter_working_directory() != 0)
        return 1;
    log_check_app_versions();

    if (startup.video_input == VIDEO_INPUT_FPGA && startup.video_standard == 0) {
        startup.video_standard = 1;
        LOGMSG(LOG_dbg, "selected 720P for fpga video-in standard\n");
    }

    if (load_modules() != 0)
        return 1;
    buffer_memory_init();
    if (!startup.skip_base_init)
        system_base_init();
    if (ui_core_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize UI core\n");
        // Leave nothing half open behind (the console mode above all).
        ui_core_uninit();
        return 1;
    }

    if (hw_init() != 0 || system_main_init() != 0)
        sysmsg_set_terminal();
    msp430_set_init_complete();
    log_slave_versions();

    video_enable(1);
    plat_sleep_ms(50);
    logo_remove();

    LOGMSG(LOG_info, "KT9 app ready (%dmsec)\n", static_cast<int>(plat_monotonic_ms() - start_ms));
    if (startup.dev_mode)
        confirm_ctrl_present(&dev_mode_notice);
    check_for_gold_fpga();
    main_loop();

    display_enable(0);
    subsystems_uninit();
    system_main_uninit();
    sdcard_uninit();
    uevent_uninit();
    fpga_uninit();
    msp430_uninit();
    ui_core_uninit();
    LOGMSG(LOG_info, "KT9 app all done\n");

    if (check_do_reboot_at_end()) {
        printf("rebooting...\n");
        fflush(stdout);
        char reboot[] = "reboot";
        char *argv_reboot[] = {reboot, nullptr};
        exec_nowait(reboot, argv_reboot);
    }
    return 0;
}
