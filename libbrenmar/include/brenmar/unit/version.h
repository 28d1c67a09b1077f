// Version texts of the system: the executing system (from the root file
// system), the flashed system (the version blob in the system partition).
// A system version text is a display version, a "|" and a source revision.
#pragma once

#include <cstddef>

// The first line of "/etc/kt9-version" (its line end kept, cut at a byte
// 0xFF), or "unknown"; the result is what snprintf reports.
// The MSP430's and the OLED panel controller's firmware versions as "%d",
// or "unknown" when they cannot be read; the buffer is cleared first.
int version_get_msp430(char *buffer, size_t size);
int version_get_oled(char *buffer, size_t size);
// The FPGA's revision as "major.minor.build" (the major number with its
// recovery-image bit), or "unknown"; the result is what snprintf reports.
int version_get_fpga(char *buffer, size_t size);
int version_get_full_executing_system(char *buffer, size_t size);
// The "data" property of node "version_blob" of the device tree at the
// start of "/dev/mtd2", or "unknown|unknown"; the result is the number of
// bytes given. Reads the whole partition: call it rarely.
int version_get_full_flashed_system(char *buffer, size_t size);
// The full text (flashed when `flashed` is non-zero) cut at its first "|";
// a text without "|" stays whole. Returns the length of the text given.
int version_get_system_friendly(int flashed, char *buffer, size_t size);
// The part after the first "|" (empty without one), terminated and cut to
// `size` - 1; the result is the number of bytes copied.
int version_get_system_git(int flashed, char *buffer, size_t size);
// The value of the first decimal digit of the friendly part, or -1. The
// flashed value is worked out once per process.
int version_get_system_major(int flashed);
