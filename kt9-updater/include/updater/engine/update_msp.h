// The MSP430 writers (updater_fn, see update.h): the main micro's and the
// OLED panel's, through the main MSP430's boot loader (msp430_init first),
// in 1 KiB chunks sent in order.
#pragma once

int msp_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size);
int msp_oled_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size);
