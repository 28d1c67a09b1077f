// The FPGA configuration writer (updater_fn, see update.h), in 64 KiB
// chunks. On FPGAs with the configuration-flash bridge it writes the main
// image from 0x10000 of the flash (each block read back first and written
// only when it differs, up to three times; a block that still differs
// fails) and ends with the jump table; on older FPGAs it uploads the image
// through the FPGA's registers (fpga_init first).
#pragma once

enum {
    FPGA_IMAGE_SIZE = 0x2d0000,
    FPGA_MAIN_IMAGE = 0x10000,
    FPGA_GOLDEN_IMAGE = 0x2e0000,
};

int fpga_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size);
