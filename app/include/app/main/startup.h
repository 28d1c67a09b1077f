// Start-up and shutdown of kt9_app: the phases and their shared values.
// The command line is in cmdline.h, the UI resources in app/ui/ui_resources.h.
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
    int uevents_ready = 0; // the kernel's messages are heard (the MSP430 came up)
    int dev_mode = 0;
};

extern startup_values startup;

// The whole life of the program: app_parse_args, then app_run. Returns the
// exit status.
int app_main(int argc, char **argv);
// The banner and the command line, with nothing of the unit touched: -1 to
// go on, else the exit status (usage printed, or a bad command line).
int app_parse_args(int argc, char **argv);
// Start-up, main loop and shutdown on what app_parse_args read.
int app_run(void);
// Called once, when start-up is done and the main loop is about to take
// input (nullptr: nothing is called). app_run keeps it for later runs.
void app_set_ready_hook(void (*hook)(void));

// The application subsystems in their start order (subsystems.cpp), and
// their take-down in reverse; every uninit tolerates a missing init.
int subsystems_init(void);
void subsystems_uninit(void);
void ui_core_uninit(void);
