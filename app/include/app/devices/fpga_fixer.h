// The FPGA fixer: once per installed FPGA version, at idle priority, checks
// the main and golden images in the FPGA's configuration flash against the
// expected CRC and repairs a damaged one by copying the good one over it.
#pragma once

#include <cstdint>

// Configuration-flash layout the fixer works on.
#define FPGA_FIXER_MAIN_IMAGE 0x010000
#define FPGA_FIXER_GOLDEN_IMAGE 0x2E0000
#define FPGA_FIXER_IMAGE_SIZE 0x2D0000

// The expected CRC of the installed FPGA image, and the one the fixer last
// confirmed in the flash (hexadecimal text).
#define FPGA_FIXER_EXPECTED_CRC_FILE "/etc/fpga-checksum"
#define FPGA_FIXER_COPIED_CRC_FILE "/media/flash/fpga_copied_crc"

// Starts the fixer thread unless it runs. 0, or -1 when the thread cannot
// be made.
int fpga_fixer_start(void);
// Asks the fixer to stop and waits for it; it ends between flash chunks.
void fpga_fixer_stop(void);

// Reads a hexadecimal CRC from `path`. 0, or -1 when the file cannot be
// opened or is empty.
int get_crc_from_file(const char *path, uint32_t *crc);
// CRC-32 of the image at `addr`. 0 with the CRC in *crc, or -1 when the
// fixer was asked to stop or the flash could not be read.
int fpga_fixer_image_crc(int addr, uint32_t *crc);
// Whether the image at `addr` has the `expected` CRC.
bool check_image_ok(int addr, uint32_t expected);
// Copies the image at `src` over the one at `dst`, rewriting only the
// blocks that differ. 0, or -1 when it could not finish.
int copy_fpga(int dst, int src);
