// Reading back the panel pictures the simulator dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads an 8-bit RGB PNG into 0x00RRGGBB words, row by row; false when the
// file is missing or not such a PNG.
bool read_png(const std::string &path, int *w, int *h, std::vector<uint32_t> *pixels);

class sim_platform;

// The frame the display controller sends to the panel now (the
// "screenshot-raster" control command: for screens drawn in-process,
// without the start-up that turns the display for a panel mounted upside
// down), kept for review as <dir>/<name>.png ($KT9_GALLERY_DIR, when
// set, instead of `dir`) and read back; false when a step fails.
bool gallery_picture(sim_platform &sim, const std::string &name, const std::string &dir, int *w, int *h,
                     std::vector<uint32_t> *pixels);
