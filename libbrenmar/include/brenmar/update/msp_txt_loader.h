// MSP430 firmware in TI's TI-TXT text format ("@ADDR" lines, lines of hex
// byte values, a closing "q") read into one memory image that mirrors the
// micro's address space 0x00000-0x1FFFF. The update engine and flashtool
// upload the image from 0x4400, where the micro's program flash begins.
//
// One static image, refilled by every load: one load at a time, on one
// thread. Messages go to standard output.
#pragma once

#include <cstdint>

enum {
    MSP_IMAGE_SIZE = 0x20000,
    // Where the micro's program flash, and so every upload, begins.
    MSP_FLASH_START = 0x4400,
};

// Fills the image with `pad_byte` and parses `insize` bytes of TI-TXT into
// it. Returns the highest written address rounded up to a multiple of 16
// ((highest + 15) & ~15), 0 when the text holds no data, -1 on an error
// (a bad address or value, a run of more than two hex digits, a stray
// character, data before any address or outside the image); after an
// error the image must not be used. Lines may be of any length; CR LF
// ends a line like LF; text after a "q" line is ignored.
int msp_load_txt_from_buf(const uint8_t *inbuf, int insize, int pad_byte);
// Reads a whole file (a path of the unit) and parses it as above.
int msp_load_txt_from_file(const char *name, int pad_byte);

// The highest address the last load wrote, -1 when it wrote nothing.
int msp_data_highest(void);
// The end of the loaded image, exclusive, for uploading it: the address
// after the 16-byte line that holds the highest written byte,
// (highest | 15) + 1, so a last byte at 0xFFF0 is sent with its line and a
// last byte at 0xFFFF ends the image at 0x10000. 0 when nothing was
// written. Never beyond MSP_IMAGE_SIZE. Every uploader takes its end from
// here.
int msp_data_end(void);

// The image from `offset` for `size` bytes, or NULL when that is not
// inside the image (negative values included).
unsigned char *msp_data_get_buf(int offset, int size);
// Nothing to release (the image is static); kept for symmetry.
void msp_data_close(void);
