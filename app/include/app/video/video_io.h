// Video-input routing: the monitor's signal path for the selected input and
// the three output switches. The MSP430's IO control registers route the
// connectors, the FPGA selects its input and the modes of its SDI and HDMI
// outputs, and the video path shows the input's no-signal picture while
// nothing arrives.
//
// Main thread only (the input and output handlers of the feature model and
// the sync helpers). Setters store their value, then write the hardware;
// they give 0, or -1 when a register write failed (the value stays stored,
// so the next setter writes it again) or the input is not one of the six.
#pragma once

enum video_io_input {
    VIDEO_IO_INPUT_SDI = 0,
    VIDEO_IO_INPUT_SDI2 = 1,
    VIDEO_IO_INPUT_HDMI = 2,
    VIDEO_IO_INPUT_COMPOSITE = 3,
    VIDEO_IO_INPUT_WIRELESS = 4,
    VIDEO_IO_INPUT_SDI_WIRELESS = 5,
};

// Start: the input is HDMI and every output off (nothing is written until
// a setter runs). 0.
int video_io_init(void);
void video_io_uninit(void);

// The user selected `input`: its no-signal picture, no forced no-signal
// picture, then video_io_set_input.
int video_io_select_input(int input);
// Routes `input` without touching the no-signal picture (the SDI sync
// helper switches the hardware this way while the SDI function stays on).
int video_io_set_input(int input);
// The output switches.
int video_io_hdmi_output(int on);
int video_io_wireless_output(int on);
int video_io_sdi_output(int on);
int video_io_hdmi_output_get(void);
int video_io_wireless_output_get(void);
