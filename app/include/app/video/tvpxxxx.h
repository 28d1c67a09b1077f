// Power-up set-up of the video front-end chips on I2C bus 1 (TVP7002,
// TVP7353, TVP5150): fixed register tables, and for the TVP5150 its vendor
// patch through the patch port. Run once, on the video-decoder loader's
// thread; takes a few seconds.
#pragma once

// One chip's set-up: consecutive (register, value) pairs.
struct tvp_init_blob {
    const char *name;
    unsigned char addr; // 7-bit I2C address
    const unsigned char *data;
    int len; // bytes, twice the number of pairs
};

// The TVP5150's patch, the vendor's firmware for the fitted chip revision.
// It is installed beside the other resources; without it the chip runs
// unpatched.
#define TVP5150_PATCH_PATH "/kt9/resources/tvp5150-patch.bin"

// Sends every chip its table. A chip that does not answer does not stop the
// others. 0, or -1 when any open or write failed.
int tvpxxxx_init(void);
