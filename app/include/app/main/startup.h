// Start-up, command line and shutdown of kt9_app.
#pragma once

#include <cstdio>

enum video_input_index { VIDEO_INPUT_FPGA = 0, VIDEO_INPUT_COMPONENT = 1 };

// Values set by the command line and by start-up, read by later steps.
struct startup_values {
    int video_input = VIDEO_INPUT_FPGA;
    int video_standard = 0; // 0 none given, 1 720P, 2 1024X768, 3 1080I
    int no_fade = 0;
    int framerate_count_off = 1;
    int skip_base_init = 0;
    int syslog_started = 0;
    int events_ready = 0;
    int dev_mode = 0;
};

extern startup_values startup;

// Reads the command line into `startup`. Returns -1 to go on, or the exit
// status the program ends with (usage printed, or a bad command line).
int startup_parse_args(int argc, char **argv);

// The whole life of the program: start-up, main loop and shutdown. Returns
// the exit status.
int app_main(int argc, char **argv);

int subsystems_init(void);
void subsystems_uninit(void);
void ui_core_uninit(void);
// Shows the start-up logo centred on the screen and switches the display
// on; the logo goes at the end of start-up (or with ui_core_uninit).
void logo_display(void);

// The three-character product short name: the host name and the syslog
// ident.
const char *product_short_name(void);
