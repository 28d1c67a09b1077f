// Which waveform draws (the FPGA's or the software scope, by its size),
// and taking the waveform and the RGB parade off the picture while a
// capture that hides scopes takes its frame. Main thread only.
#pragma once

void scope_visibility_set_waveform(int on);
// 1 when the waveform's size is one only the software scope draws.
void scope_visibility_set_waveform_overlay(int overlay);
void scope_visibility_set_rgb_parade(int on);
void scope_visibility_set_capture_hide(int hide);
// Back to everything off (for a later start); touches no device.
void scope_visibility_reset(void);
