// The reader of the text LUT files of other grading tools.
#pragma once

#include "app/looks/lut.h"

// Reads a text LUT file (.cube, .3dl, .lut, .dat, .cms, .txt) into an empty
// table: 1 on success, 0 when the file cannot be opened or is not a 3D LUT
// this reader takes; then the table is left without samples, and a debug
// line says why ("lut: '<path>' refused: line 12: a line of one or two
// numbers"). Integer values scale so that the top code, 2^bits - 1, is 1.0;
// an integer axis line within 2 codes of the evenly spaced grid is that
// grid (no axis positions).
int lut_load_file(const char *path, lut_t *lut);
