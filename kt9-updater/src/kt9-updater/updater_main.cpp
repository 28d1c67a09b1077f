/*
 * Parses the updater's options and runs it. The GUI stack comes up in order (framebuffer, widgets,
 * events, UI), then the msp430 and FPGA, then the display is lit and the UI is sent to the startup
 * view. A loop then reads events, hands them to the current view, ticks it and redraws until an
 * exit event arrives, after which the devices and then the GUI are torn down. updater_parse_args
 * returns -1 to mean "run" and 0 or 1 to mean "exit with that status", and updater_main depends on
 * that split.
 */
#include "updater/kt9-updater/updater_main.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

#include "brenmar/base/debug.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/gui/widgets.h"
#include "brenmar/unit/event.h"
#include "brenmar/unit/hw_types.h"
#include "updater/engine/update.h"
#include "updater/kt9-updater/ui_ctrl.h"

namespace
{

constexpr rect_size_t kScreen = {1280, 800};

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Teardown runs in the reverse order of gui_init.
void gui_uninit()
{
    ui_uninit();
    widgets_uninit();
    kt9_fb_uninit();
    event_uninit();
}

int gui_init()
{
    LOGMSG(LOG_dbg, "initialising framebuffer...\n");
    if (kt9_fb_init(kScreen, kScreen) != 0) {
        LOGMSG(LOG_err, "failed to initialize framebuffer\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "initialising widget subsystem...\n");
    if (widgets_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize widgets\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "initialising event subsystem...\n");
    if (event_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize events\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "initialising UI subsystem...\n");
    if (ui_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize UI\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "gui init done...\n");
    return 0;
}

// Nothing is undone here on failure; updater_run releases the FPGA and msp430 itself.
int common_init()
{
    LOGMSG(LOG_dbg, "initialising msp430...\n");
    if (msp430_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize msp430\n");
        return -1;
    }
    LOGMSG(LOG_dbg, "initialising fpga...\n");
    if (fpga_init() != 0) {
        LOGMSG(LOG_err, "failed to initialize fpga\n");
        return -1;
    }
    // Only the OLED panel is mounted the right way up.
    if (msp430_display_panel_type_get() != MSP430_DISPLAY_PANEL_TYPE_OLED)
        widgets_set_flip(1, 1);
    return 0;
}

void display_on()
{
    // The model decides whether the OLED panel or the backlight is switched on.
    if (hw_get_model() == HW_MODEL_OLED)
        msp430_oled_panel_enable(1);
    else
        msp430_backlight_enable(1);
}

} // namespace

int updater_parse_args(int argc, char **argv)
{
    static const struct option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"debug", no_argument, nullptr, 'd'},
        {"installation", no_argument, nullptr, 'i'},
        {nullptr, 0, nullptr, 0},
    };
    // Resetting optind lets the arguments be parsed again within the same process.
    optind = 1;
    int c;
    while ((c = getopt_long(argc, argv, "hdi", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h':
            printf("Usage: %s [options]\n"
                   "    -h --help            Show this help\n"
                   "    -d --debug           Enable debug logging\n"
                   "    -i --installation    Do installation of DM software\n",
                   base_name(argv[0]));
            return 0;
        case 'd': log_level_enable(LOG_dbg); break;
        case 'i':
            // This only records the mode; the startup view reads it later and goes straight to the
            // update.
            update_dm_installation(1);
            printf("\n\n**** DM Installation\n\n");
            break;
        // An unknown option ends the program with status 1.
        default: return 1;
        }
    }
    // Leftover non-option words are echoed to stderr and rejected.
    if (optind < argc) {
        fprintf(stderr, "Invalid arguments: ");
        for (int i = optind; i < argc; ++i)
            fprintf(stderr, "%s ", argv[i]);
        fprintf(stderr, "\n");
        return 1;
    }
    // -1 means parsing succeeded and the program should go on to run.
    return -1;
}

int updater_main(int argc, char **argv)
{
    int status = updater_parse_args(argc, argv);
    return status >= 0 ? status : updater_run();
}

int updater_run(void)
{
    install_crash_handlers();
    log_enable_console(1);

    if (gui_init() != 0) {
        LOGMSG(LOG_err, "gui initialization failed\n");
        // The console goes back to text mode, so the message can be read.
        gui_uninit();
        return 1;
    }
    if (common_init() != 0) {
        LOGMSG(LOG_err, "common initialization failed\n");
        // Devices are released before the GUI, in the same order as a normal exit.
        fpga_uninit();
        msp430_uninit();
        gui_uninit();
        return 1;
    }
    display_on();
    msp430_set_init_complete();
    LOGMSG(LOG_info, "initialization complete\n");
    // The startup view begins its one-second pause on its first tick inside the loop below.
    ui_move_to_view(UI_CTRL_VIEW_STARTUP);

    for (;;) {
        struct event e {
        };
        int rc = event_get(&e);
        // A failed read is logged, and the loop still ticks and redraws, so the startup view's
        // timer keeps running.
        if (rc < 0) {
            LOGMSG(LOG_err, "Event get failed\n");
        } else if (rc == 1) {
            if (e.type == EVENT_EXIT)
                break;
            ui_handle_event(&e);
        }
        ui_tick();
        // Waits for vertical sync, which paces the loop.
        widgets_redraw();
    }

    LOGMSG(LOG_info, "exiting...\n");
    fpga_uninit();
    msp430_uninit();
    gui_uninit();
    LOGMSG(LOG_info, "all done\n");
    return 0;
}
