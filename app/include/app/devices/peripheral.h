// Accessory modules on the expansion port, a byte pipe through the MSP430.
// One poll thread (every 500 ms) notices a plugged module, identifies it
// with the query byte 0x55 (a 2-byte answer, first byte low), binds it to
// the first registered driver that accepts the identifier and polls that
// driver until the module goes. The MSP430 driver must be open.
//
// All driver operations run on the poll thread. Install and remove belong
// to the main thread; they stop the thread while they change the slots.
#pragma once

typedef struct peripheral_driver {
    int (*insert)(int id); // 0 takes the module, anything else refuses it
    void (*poll)(void);    // every poll period while bound
    void (*removed)(void); // once, when the bound module has gone
} peripheral_driver;

// At most two drivers. -1 when both slots are taken or the thread cannot
// start.
int peripheral_install(const peripheral_driver *drv);
int peripheral_remove(const peripheral_driver *drv);

// Poll thread only. Sends byte by byte; the number sent.
int peripheral_send(const char *buf, int len);
// Discards waiting bytes, at most 100.
void peripheral_flush(void);
// Up to `len` bytes, checking every 50 ms, at most max(timeout_ms / 50, 1) + 1
// waits; the number read.
int peripheral_read(char *buf, int len, int timeout_ms);
