// Single 8-bit colours between full-range RGB and studio-range YCbCr, for
// the places where software must hand the FPGA a colour in the other space.
// Every result is clamped to 0..255.
#pragma once

int ycbcr_to_r(int y, int cb, int cr);
int ycbcr_to_g(int y, int cb, int cr);
int ycbcr_to_b(int y, int cb, int cr);

int rgb_to_y(int r, int g, int b);
int rgb_to_cb(int r, int g, int b);
int rgb_to_cr(int r, int g, int b);
