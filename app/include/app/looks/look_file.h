// The native look file (".brm"): little-endian, version 1, with a CRC-32
// trailer that is written and not compared when reading.
#pragma once

#include "app/looks/look.h"

// The native look file. look_write replaces `path` atomically through
// "<path>.tmp"; a failed write leaves `path` as it was. Results are
// look_result codes.
int look_write(const look_t *look, const char *path);
look_t *look_read(const char *path, int *result);
unsigned look_read_version(const char *path, int *result);
lut_t *look_read_as_lut(const char *path, int *result);
// What the file at `path` holds by its first bytes: 1 for a native look
// file (its signature), 0 for anything else (a text LUT, an empty file),
// LOOK_ERR_FILE when it cannot be opened or read.
int look_file_probe(const char *path);
