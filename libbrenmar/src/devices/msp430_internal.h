// Shared by the MSP430 driver's source files (registers, event thread,
// upload); not part of the library's interface.
#pragma once

#include <cstdint>

struct i2c_handle;

namespace msp430_regs
{
enum : uint8_t {
    HMIREG0 = 0x00,
    HMIREG1 = 0x01,
    HMIREG4 = 0x04,
    STATUS = 0x06,
    MODE = 0x07,
    ENABLE0 = 0x08,
    ENABLE1 = 0x09,
    ENABLE2 = 0x0a,
    ENABLE3 = 0x0b,
    HORIZ0 = 0x0c,
    HORIZ1 = 0x0d,
    PROX1 = 0x0e,
    PROX2 = 0x0f,
    FIRM1 = 0x10,
    FIRM2 = 0x11,
    BACKL1 = 0x12,
    BACKL2 = 0x13,
    TEMP1 = 0x14,
    TEMP2 = 0x15,
    LED2 = 0x17,
    PMODE1 = 0x18,
    OLEDFW1 = 0x19,
    OLEDFW2 = 0x1a,
    BUTTON_RELEASE = 0x1b,
    TLYCTRL = 0x1c,
    STATUS2 = 0x1d,
    GPIORCV = 0x1f,
    GPIOSND = 0x20,
    PCONTREG1 = 0x23,
    BATMETER = 0x24,
    BATVOLT1 = 0x25,
    BATVOLT2 = 0x26,
    HCN = 0x34,
    PHIDATA0 = 0x40,
    THETADATA0 = 0x44,
    IO1 = 0x50,
    IO4 = 0x53,
    IO5 = 0x54,
    UPLOAD1 = 0x60,
    DATA1 = 0x61,
    UPLOADSTATUS = 0x62,
    RECSTATUS = 0x70,
    ADASTATUS = 0x80,
};
} // namespace msp430_regs

// The open chip, or NULL.
struct i2c_handle *msp430_handle(void);

// Register access. Reads give the byte or -1.
int msp430_read_byte_noncache(int addr);
int msp430_write_byte(int addr, uint8_t value);
// Replaces `width` bits at `shift` with `value`; the old value comes from
// the cache (cached) or the chip. A failed read writes nothing.
int msp430_mod_field(int addr, int shift, int width, int value, bool cached);

// Forgets an upload left unfinished: a session with the chip ends with the
// module, and the next one must not finish an upload it never started.
void msp430_upload_forget(void);

// The event side: thread and queue.
int msp430_event_init(int irq_fd);
void msp430_event_uninit(void);
