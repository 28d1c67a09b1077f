/*
 * Two updater_fn writers, one for the main MSP430 micro and one for the OLED micro, share one
 * body. It maps START, DATA and END onto the msp430 upload's start, send and end calls.
 */
#include "updater/engine/update_msp.h"

#include <cstdio>

#include "brenmar/devices/msp430.h"
#include "updater/engine/update.h"

namespace
{

constexpr int kChunk = 1024;

int msp_updater_common(int op, int len, unsigned char *buffer, int *requested_size, int oled)
{
    // The chunk size is written on every step, but update_from_mem reads it only after START.
    if (requested_size)
        *requested_size = kChunk;
    const char *micro = oled ? "OLED" : "MAIN";
    switch (op) {
    case UPDATE_OP_START:
        printf("Start MSP programming of %s micro\n", micro);
        // The oled flag picks the micro; both micros use MSP430_TYPE_MAIN.
        return msp430_upload_start(oled, MSP430_TYPE_MAIN) < 0 ? -1 : 0;
    case UPDATE_OP_DATA:
        // The boot loader takes the bytes in order: the offset is implied.
        return msp430_upload_send_data(buffer, len, 1) < 0 ? -1 : 0;
    // An END sent with len -1 after a failure still ends the upload.
    case UPDATE_OP_END: printf("End MSP programming of %s micro\n", micro); return msp430_upload_end() < 0 ? -1 : 0;
    default: return -1;
    }
}

} // namespace

int msp_updater(int op, int /*offset*/, int len, unsigned char *buffer, int *requested_size)
{
    return msp_updater_common(op, len, buffer, requested_size, 0);
}

int msp_oled_updater(int op, int /*offset*/, int len, unsigned char *buffer, int *requested_size)
{
    return msp_updater_common(op, len, buffer, requested_size, 1);
}
