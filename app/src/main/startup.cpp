// Entry of kt9_app: the start-up phases in their fixed order, the hand-over
// to the main loop and the shutdown after it. The command line is read by
// cmdline.cpp, the application subsystems start in subsystems.cpp.
//
// Each phase lists the steps of the modules that exist; a module that lands
// later adds its step at its place in the sequence.
#include "app/main/startup.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/base/kmod.h"
#include "app/base/sdcard.h"
#include "app/base/system.h"
#include "app/base/tasks.h"
#include "app/base/uevent.h"
#include "app/color/lut_bypass.h"
#include "app/controls/image_flip.h"
#include "app/controls/lock_ctrl.h"
#include "app/main/cmdline.h"
#include "app/main/main_loop.h"
#include "app/main/stop_signal.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/popup.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/sysmsg.h"
#include "app/ui/ui_resources.h"
#include "app/video/video.h"
#include "brenmar/base/debug.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"
#include "brenmar/unit/hw_types.h"
#include "brenmar/unit/version.h"
#include "kt9_build_date.h"

startup_values startup;

namespace
{

const char *const kModulesParams[] = {
    "allowOverlap=1",          "phys_start=0x87000000",
    "phys_end=0x88000000",     "pools=64x56,1x146,2x24320,3x81920,6x4096,2x1548288,3x3072000,2x1044480,3x522240",
    "phys_start_1=0x00001000", "phys_end_1=0x00008000",
    "pools_1=1x28672",
};

constexpr uint32_t kIrqkWaitMs = 1000;
constexpr size_t kVersionMax = 256;
const char kLogDirectory[] = "/media/sdcard/kt9logs";

uint32_t start_ms;
// argv[0], for the log once the program runs.
std::string program_name;
void (*ready_hook)(void) = nullptr;

sysmsg_resources sysmsg_res;
popup_resources popup_res;

const char *const kDismiss[] = {"Dismiss"};
const confirm_ctrl_request recovery_notice = {
    "The Image Engine is running in recovery mode.", "Please perform a firmware upgrade.", kDismiss, 1, 0, nullptr};
// Only one dialog is shown at a time, and in development mode its notice
// comes first: the recovery notice waits for it to be dismissed rather
// than being refused.
bool recovery_notice_waiting = false;
void after_dev_mode_notice(int)
{
    if (recovery_notice_waiting) {
        recovery_notice_waiting = false;
        confirm_ctrl_present(&recovery_notice);
    }
}
const confirm_ctrl_request dev_mode_notice = {
    "Development Mode", "The KT9 is currently running in development mode.", kDismiss, 1, 0, after_dev_mode_notice};

constexpr rect_size_t kOsdSize = {1280, 800};

rect_size_t video_size(int standard)
{
    rect_size_t size;
    video_standard_size(&size, standard);
    return size;
}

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
    ui_resources_load_fonts();
    sysmsg_res = {ui_resources_font(20), ui_resources_font(30), ui_resources_image("../graphics/toggle_on.tga")};
    if (sysmsg_init(&sysmsg_res) != 0) {
        LOGMSG(LOG_err, "user system messages init failed\n");
        return -1;
    }
    popup_res = {ui_resources_font(30)};
    if (popup_init(&popup_res) != 0) {
        LOGMSG(LOG_info, "notification-ctrl init failed\n");
        return -1;
    }
    return 0;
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
        if (confirm_ctrl_presented() == &dev_mode_notice)
            recovery_notice_waiting = true;
        else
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
    // Before anything is drawn: the logo already needs the turned display
    // on a panel mounted upside down.
    image_flip_check_hw_model();
    lut_bypass_init();
    logo_display();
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
    if (uevent_init() != 0)
        return -1;
    startup.uevents_ready = 1;
    if (sdcard_init() != 0)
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

void ui_core_uninit(void)
{
    logo_remove();
    popup_uninit();
    sysmsg_uninit();
    sysmsg_res = {};
    ui_resources_release();
    widgets_uninit();
    kt9_fb_uninit();
    response_ctrl_uninit();
    event_uninit();
    startup.events_ready = 0;
    tasks_uninit();
}

void app_set_ready_hook(void (*hook)(void)) { ready_hook = hook; }

int app_parse_args(int argc, char **argv)
{
    startup = startup_values{};
    program_name = argc > 0 ? argv[0] : "kt9_app";
    printf("%s created %s\n", program_name.c_str(), KT9_BUILD_DATE);
    fflush(stdout);
    install_crash_handlers();
    return startup_parse_args(argc, argv);
}

int app_main(int argc, char **argv)
{
    int status = app_parse_args(argc, argv);
    return status >= 0 ? status : app_run();
}

int app_run(void)
{
    start_ms = plat_monotonic_ms();
    LOGMSG(LOG_info, "%s created %s\n", program_name.c_str(), KT9_BUILD_DATE);
    LOGMSG(LOG_info, "KT9 app initializing...\n");
    if (enter_working_directory() != 0)
        return 1;
    log_check_app_versions();

    if (startup.video_input == VIDEO_INPUT_FPGA && startup.video_standard == 0) {
        startup.video_standard = 1;
        LOGMSG(LOG_dbg, "selected 720P for fpga video-in standard\n");
    }

    // From here on: a stop asked for while the program comes up is taken
    // by the first pass of the main loop.
    stop_signal_install();
    if (load_modules() != 0) {
        stop_signal_uninstall();
        return 1;
    }
    buffer_memory_init();
    if (!startup.skip_base_init)
        system_base_init();
    if (ui_core_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize UI core\n");
        // Leave nothing half open behind (the console mode above all).
        ui_core_uninit();
        stop_signal_uninstall();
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
    lock_ctrl_check();
    if (ready_hook)
        ready_hook();
    main_loop();

    display_enable(0);
    subsystems_uninit();
    system_main_uninit();
    sdcard_uninit();
    uevent_uninit();
    startup.uevents_ready = 0;
    lut_bypass_uninit();
    fpga_uninit();
    msp430_uninit();
    ui_core_uninit();
    LOGMSG(LOG_info, "KT9 app all done\n");
    stop_signal_uninstall();

    if (check_do_reboot_at_end()) {
        printf("rebooting...\n");
        fflush(stdout);
        char reboot[] = "reboot";
        char *argv_reboot[] = {reboot, nullptr};
        exec_nowait(reboot, argv_reboot);
    }
    return 0;
}
