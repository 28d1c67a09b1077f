/*
 * Watches the add-on module port through the MSP430 on a worker thread that wakes every 500 ms. Up
 * to two drivers sit in slots. When no driver is bound and the MSP430 reports a module present,
 * the insertion step powers the module, waits a second and flushes stale bytes. It then queries a
 * 16-bit id and offers that id to each slot's insert in slot order, binding the first driver that
 * returns 0. While a driver is bound, each period either reports removal through `removed` or lets
 * the driver's poll talk to the module. Install and remove stop the thread, edit the slots, and
 * restart the thread only when a slot is filled.
 */
#include "app/devices/peripheral.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"
#include "brenmar/devices/msp430.h"

namespace
{

constexpr unsigned kPollPeriodMs = 500;
constexpr unsigned kSettleMs = 1000;
constexpr unsigned kReadCheckMs = 50;
constexpr int kMaxFlush = 100;
constexpr int kQueryTimeoutMs = 3000;
constexpr char kQueryId = 0x55;
constexpr int kSlots = 2;

const peripheral_driver *slots[kSlots];
// The driver of the module now plugged in; poll thread only while it runs.
const peripheral_driver *bound_driver;
std::atomic<bool> bound{false};
worker_thread poller;

int peripheral_query_id()
{
    char answer[2] = {};
    // A send the MSP430 did not acknowledge may still have reached the
    // module: its answer is read all the same.
    peripheral_send(&kQueryId, 1);
    int n = peripheral_read(answer, 2, kQueryTimeoutMs);
    LOGMSG(LOG_dbg, "peripheral query returned %d:\n", n);
    for (int i = 0; i < n; ++i)
        LOGMSG(LOG_dbg, "  [%02x]\n", static_cast<unsigned char>(answer[i]));
    if (n < 2)
        return -1;
    // The id is little-endian. Answer bytes 01 77 give 0x01 + 0x77 × 256 = 0x7701.
    return static_cast<unsigned char>(answer[0]) + static_cast<unsigned char>(answer[1]) * 256;
}

void peripheral_handle_insertion()
{
    LOGMSG(LOG_info, "peripheral: insertion detected\n");
    msp430_peripheral_enable();
    plat_sleep_ms(kSettleMs);
    peripheral_flush();
    const int id = peripheral_query_id();
    for (const peripheral_driver *drv : slots) {
        // A short answer gives −1, which is still offered to every driver so each one decides.
        if (drv && drv->insert && drv->insert(id) == 0) {
            bound_driver = drv;
            bound = true;
            return;
        }
    }
}

void peripheral_poll()
{
    const int present = msp430_peripheral_present();
    LOGMSG(LOG_dbg, "peripheral: present\n");
    const peripheral_driver *drv = bound_driver;
    if (present == 0) {
        // The binding is cleared before `removed` runs, and the driver was read into `drv` first
        // so it can still be told.
        bound = false;
        bound_driver = nullptr;
        if (drv && drv->removed)
            drv->removed();
        return;
    }
    // A failed read is no proof of removal: the driver asks the module.
    if (drv && drv->poll)
        drv->poll();
}

void peripheral_loop()
{
    // A module just taken is polled one period after its insertion.
    while (poller.sleep_ms(kPollPeriodMs)) {
        if (bound)
            peripheral_poll();
        else if (msp430_peripheral_present() == 1)
            peripheral_handle_insertion();
    }
}

void stop_thread()
{
    if (int err = poller.stop())
        LOGMSG(LOG_err, "peripheral: thread join failed: %s\n", strerror(err));
}

int start_thread_if_needed()
{
    // With both slots empty the thread is not started and the call succeeds.
    if (!slots[0] && !slots[1])
        return 0;
    if (poller.start("peripheral", peripheral_loop) != 0) {
        LOGMSG(LOG_err, "failed to create peripheral thread\n\n");
        return -1;
    }
    return 0;
}

} // namespace

int peripheral_install(const peripheral_driver *drv)
{
    // The thread is stopped first, so the slots and bound_driver never change while the poll
    // thread reads them.
    stop_thread();
    int rc = 0;
    auto free_slot = std::find(std::begin(slots), std::end(slots), nullptr);
    if (!drv) {
        rc = -1;
    } else if (free_slot == std::end(slots)) {
        LOGMSG(LOG_err, "peripheral: too many devices\n");
        rc = -1;
    } else {
        *free_slot = drv;
    }
    // The thread restarts even after a rejected install, so the drivers already installed keep
    // being polled.
    if (start_thread_if_needed() != 0) {
        // A failed install leaves nothing behind for the caller to undo.
        if (rc == 0)
            *free_slot = nullptr;
        rc = -1;
    }
    return rc;
}

int peripheral_remove(const peripheral_driver *drv)
{
    stop_thread();
    auto slot = std::find(std::begin(slots), std::end(slots), drv);
    if (!drv || slot == std::end(slots)) {
        LOGMSG(LOG_warn, "peripheral: attempted to remove unregistered device\n");
    } else {
        *slot = nullptr;
        // Its module stays plugged in, but nobody polls it for this driver.
        if (bound_driver == drv) {
            bound_driver = nullptr;
            bound = false;
        }
    }
    return start_thread_if_needed();
}

int peripheral_send(const char *buf, int len)
{
    int sent = 0;
    // Sending stops at the first byte the MSP430 refuses. The return value is the count sent, from
    // 0 to len.
    while (sent < len && msp430_peripheral_data_send(static_cast<unsigned char>(buf[sent])) == 0)
        ++sent;
    return sent;
}

void peripheral_flush(void)
{
    // The drain is capped at kMaxFlush bytes so a module that keeps sending cannot hold the
    // caller.
    for (int i = 0; i < kMaxFlush && msp430_peripheral_data_ready() == 1; ++i)
        if (msp430_peripheral_data_fetch() < 0)
            return;
}

int peripheral_read(char *buf, int len, int timeout_ms)
{
    // The wait budget is timeout_ms / 50, at least 1, plus one. For example, 3000 ms gives 61
    // waits and 20 ms gives 2. Only the idle waits count, so bytes that keep arriving do not use
    // up the budget.
    const int max_waits = std::max(timeout_ms / static_cast<int>(kReadCheckMs), 1) + 1;
    int n = 0, waits = 0;
    while (n < len) {
        if (msp430_peripheral_data_ready() == 1) {
            int byte = msp430_peripheral_data_fetch();
            // A failed fetch ends the read with the bytes already stored.
            if (byte < 0)
                break;
            buf[n++] = static_cast<char>(byte);
            continue;
        }
        if (waits >= max_waits)
            break;
        plat_sleep_ms(kReadCheckMs);
        ++waits;
    }
    return n;
}
