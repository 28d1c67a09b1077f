// Image flip: the picture upside down or mirrored, in a fixed direction or
// following the tilt sensor when the monitor hangs upside down; whether
// the on-screen display and the buttons flip with it; and the correction
// for panels mounted inverted. Main thread only.
#pragma once

// Each stores its value and re-applies; an unchanged value does nothing.
void image_flip_set_on(int on);
void image_flip_set_menu_flip(int menu_flip);
void image_flip_set_auto(int automatic);
void image_flip_set_direction(int vertical, int horizontal);
// Start-up, after the FPGA: panels of the SB and HB models are mounted
// inverted.
void image_flip_check_hw_model(void);
// The panel's mounting turn, horizontal and vertical (1 each on SB and HB
// once checked): what the frames sent to the panel carry beyond the
// picture the person in front of it sees.
void image_flip_get_mount_inversion(int *horizontal, int *vertical);
// Once the video path runs: from now on the picture follows too. 0.
int image_flip_start(void);
// Stops the sensor task and forgets every value (for a later start).
void image_flip_uninit(void);
