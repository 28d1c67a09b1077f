// MSP430 firmware upload through its boot loader, over the normal
// registers. Every access bypasses the register cache: the chip reboots
// into its loader underneath. The fixed sleeps are the protocol's: the chip
// restarts and erases its flash while the software waits.
#include <algorithm>
#include <cstdint>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/msp430.h"
#include "msp430_internal.h"

using namespace msp430_regs;

namespace
{

// Masks within the UPLOAD1 byte, as read back during start and end.
constexpr uint8_t kUploadReady = 0x02; // UPLOAD1
constexpr uint8_t kIvDone = 0x10;
constexpr uint8_t kMainDone = 0x20;
constexpr uint8_t kUploadError = 0x80;
constexpr uint8_t kFwUpdating = 0x02; // STATUS
// The two-bit value the erase-ready wait expects in bits 3–4 of UPLOADSTATUS, and also the value
// written into bits 1–2 to request the erase.
constexpr int kEraseFieldReady = 3;

// Set only after the type byte has been written to the chip. `msp430_upload_end` reads it to pick
// the done bit, and `msp430_upload_forget` resets it.
enum msp430_prog_type msp430_current_programming = MSP430_TYPE_IDLE;

// 0 once `bit` is set; -1 when the time is up (*remaining 0) or on a
// failed read (*remaining -1).
int msp430_wait_bit(int addr, uint8_t bit, uint32_t timeout_ms, int *remaining)
{
    // Elapsed time is an unsigned difference, so it stays correct if the millisecond counter
    // wraps.
    const uint32_t start = plat_monotonic_ms();
    for (;;) {
        int v = msp430_read_byte_noncache(addr);
        if (v < 0) {
            LOGMSG(LOG_err, "mso430: register read failed\n");
            *remaining = -1;
            return -1;
        }
        uint32_t elapsed = plat_monotonic_ms() - start;
        *remaining = elapsed >= timeout_ms ? 0 : static_cast<int>(timeout_ms - elapsed);
        if (v & bit)
            return 0;
        if (*remaining == 0)
            return -1;
        // Example: with a 1000 ms timeout and 950 ms elapsed, this sleeps 50 ms and then reads
        // once more.
        plat_sleep_ms(static_cast<unsigned>(std::min(*remaining, 100)));
    }
}

// Polls UPLOAD1 up to 10000 times with 1 ms sleeps, and a failed read aborts at once. `slept`
// counts sleeps, not measured milliseconds.
int msp430_upload_wait_bit_set(uint8_t bit)
{
    int slept = 0;
    bool ok = false;
    for (int i = 0; i < 10000; ++i) {
        int v = msp430_read_byte_noncache(UPLOAD1);
        if (v < 0) {
            LOGMSG(LOG_err, "msp430: upload register read failed\n");
            return -1;
        }
        ok = (v & bit) != 0;
        LOGMSG(LOG_dbg, "msp430: upload register is 0x%x. Checking for bit 0x%x %s. %s\n", v, bit, "set",
               ok ? "Ok" : "fail");
        if (ok)
            break;
        plat_sleep_ms(1);
        ++slept;
    }
    if (slept > 0)
        LOGMSG(LOG_info, "msp430: waited %d ms for upload bit %x: %s\n", slept, bit, ok ? "ok" : "Timed out");
    return ok ? 0 : -1;
}

int msp430_upload_start_common(int oled, enum msp430_prog_type type)
{
    // Bit 1 of ADASTATUS selects the target: 1 when `oled` is nonzero, otherwise 0.
    if (msp430_mod_field(ADASTATUS, 1, 1, oled ? 1 : 0, false) != 0) {
        LOGMSG(LOG_err, "msp430: upload target selection failed\n");
        return -1;
    }
    // A failure here is only logged; the erase-ready wait below decides whether to go on.
    if (msp430_enter_bsl() != 0) {
        LOGMSG(LOG_err, "msp430: failed to enter MSP430 BSL\n");
        LOGMSG(LOG_err, "msp430: failed to transition to BSL. Maybe already in BSL?\n");
    }

    LOGMSG(LOG_info, "msp430: waiting for erase ready\n");
    bool ready = false;
    for (int i = 0; i < 4 && !ready; ++i) {
        int v = msp430_read_byte_noncache(UPLOADSTATUS);
        // A failed read maps to 0xff, whose field is never 3, so it counts as not ready. Example:
        // v = 0x18 gives field 3.
        int field = v < 0 ? 0xff : (v >> 3) & 3;
        LOGMSG(LOG_info, "msp430: erase field is %0x\n", field);
        ready = field == kEraseFieldReady;
        if (!ready)
            plat_sleep_ms(1000);
    }
    if (!ready) {
        LOGMSG(LOG_err, "msp430: upload timeout waiting for erase ready\n");
        return -1;
    }

    LOGMSG(LOG_info, "msp430: request flash erase\n");
    if (msp430_mod_field(UPLOADSTATUS, 1, 2, kEraseFieldReady, false) != 0) {
        LOGMSG(LOG_err, "MSP430 upload error reuesting flash erase\n");
        return -1;
    }

    LOGMSG(LOG_info, "msp430: wait for upload ready\n");
    // Up to 11 reads, 1 s apart; a failed read counts as not ready.
    for (int i = 0; i < 11; ++i) {
        int v = msp430_read_byte_noncache(UPLOAD1);
        if (v >= 0 && (v & kUploadReady)) {
            LOGMSG(LOG_info, "msp430: select upload type %d\n", type);
            // Replaces the whole UPLOAD1 byte with the type value.
            if (msp430_write_byte(UPLOAD1, static_cast<uint8_t>(type)) != 0) {
                LOGMSG(LOG_err, "msp430: upload start clear failed\n");
                return -1;
            }
            msp430_current_programming = type;
            LOGMSG(LOG_info, "msp430: end of msp430_upload_start\n");
            return 0;
        }
        // Reads the register again only for the log message.
        LOGMSG(LOG_info, "msp430: UPLOAD1 is %02x\n", msp430_read_byte_noncache(UPLOAD1));
        plat_sleep_ms(1000);
    }
    LOGMSG(LOG_err, "msp430: upload timeout waiting for upload ready\n");
    return -1;
}

} // namespace

// Sets bit 0 of UPLOAD1 and waits 1 s, then waits up to 1 s for STATUS to show the update bit.
// Only then does it clear the request bit and wait another 6 s.
int msp430_enter_bsl(void)
{
    LOGMSG(LOG_info, "msp430: set request bit\n");
    if (msp430_mod_field(UPLOAD1, 0, 1, 1, false) != 0) {
        LOGMSG(LOG_err, "msp430: upload start set failed\n");
        return -1;
    }
    plat_sleep_ms(1000);
    LOGMSG(LOG_info, "msp430: wait for confirmation\n");
    int remaining = 0;
    if (msp430_wait_bit(STATUS, kFwUpdating, 1000, &remaining) != 0) {
        LOGMSG(LOG_err, "msp430: firmware updating ack wait timed out %d\n", remaining);
        return -1;
    }
    LOGMSG(LOG_info, "msp430: clear request bit.\n");
    if (msp430_mod_field(UPLOAD1, 0, 1, 0, false) != 0) {
        LOGMSG(LOG_err, "msp430: upload start clear failed\n");
        return -1;
    }
    LOGMSG(LOG_info, "msp430: sleep 6 seconds\n");
    plat_sleep_ms(6000);
    return 0;
}

int msp430_upload_start(int oled, enum msp430_prog_type type)
{
    // Only IV and MAIN are accepted, so the idle type is never written to the chip, and a started
    // upload never leaves the state idle.
    if (type != MSP430_TYPE_IV && type != MSP430_TYPE_MAIN) {
        LOGMSG(LOG_err, "msp430: invalid upload type %d\n", type);
        return -1;
    }
    LOGMSG(LOG_info, "msp430: select MSP430: %s.\n", oled ? "OLED" : "MAIN");
    return msp430_upload_start_common(oled, type);
}

// Writes one byte at a time to DATA1. The first failed write returns -1, and the bytes before it
// have already been sent.
int msp430_upload_send_data(const unsigned char *buf, int len, int /*write_size*/)
{
    for (int i = 0; i < len; ++i)
        if (msp430_write_byte(DATA1, buf[i]) != 0)
            return -1;
    return 0;
}

void msp430_upload_forget(void) { msp430_current_programming = MSP430_TYPE_IDLE; }

// Returns 0 with no chip access when no upload was started. Otherwise MAIN waits on bit 0x20 and
// IV on bit 0x10.
int msp430_upload_end(void)
{
    if (msp430_current_programming == MSP430_TYPE_IDLE)
        return 0;
    const uint8_t done_bit = msp430_current_programming == MSP430_TYPE_MAIN ? kMainDone : kIvDone;
    LOGMSG(LOG_info, "msp430: set upload register to idle.\n");
    if (msp430_write_byte(UPLOAD1, 0) != 0) {
        LOGMSG(LOG_err, "msp430: upload start clear failed\n");
        return -1;
    }
    // Cleared before the wait, so a repeated call returns 0 at once whatever the wait reports.
    msp430_current_programming = MSP430_TYPE_IDLE;
    LOGMSG(LOG_info, "msp430: wait for upload end acknowledgement from MSP\n");
    plat_sleep_ms(6000);

    int result = -1;
    // Success needs the done bit within the wait and then a re-read with the error bit 0x80 clear.
    // A failed re-read also gives -1.
    if (msp430_upload_wait_bit_set(done_bit) == 0) {
        int v = msp430_read_byte_noncache(UPLOAD1);
        if (v >= 0 && !(v & kUploadError)) {
            result = 0;
        } else {
            LOGMSG(LOG_dbg, "msp430: upload register is 0x%x. Checking for bit 0x%x %s. %s\n", v, kUploadError, "clear",
                   "fail");
        }
    }
    LOGMSG(LOG_info, "msp430: msp430_upload_end() returning %d\n", result);
    return result;
}
