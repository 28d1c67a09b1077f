// Reading back the panel pictures the simulator dumps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads an 8-bit RGB PNG into 0x00RRGGBB words, row by row; false when the
// file is missing or not such a PNG.
bool read_png(const std::string &path, int *w, int *h, std::vector<uint32_t> *pixels);
