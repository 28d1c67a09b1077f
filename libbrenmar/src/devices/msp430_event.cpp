// The MSP430's input side: a thread that waits for the interrupt line
// (GPIO 0, POLLPRI on its sysfs value file), reads the input registers in
// bursts while the line stays high, turns every set bit into an event and
// queues it for msp430_get_event.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <unistd.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"
#include "brenmar/devices/i2c.h"
#include "brenmar/devices/msp430.h"
#include "msp430_internal.h"

using namespace msp430_regs;

namespace
{

// Bounds each poll so the loop rechecks `stopping()` about every 100 ms, even while the line stays
// quiet.
constexpr int kPollTimeoutMs = 100;
// Caps the register passes run for one interrupt, so a line that stays high still hands control
// back to the stop check and to `poll`.
constexpr int kMaxCyclesPerBurst = 100;
constexpr size_t kQueueStartSlots = 4;
constexpr size_t kQueueMaxSlots = 1000;

// One input bit: its event fires when `(register >> shift) & mask` equals `on_val`.
struct msp430_event_map {
    event_type type;
    uint8_t addr;
    uint8_t shift;
    uint8_t mask;
    uint8_t on_val;
};

// Every row tests a single bit for 1; for example, `row(EVENT_PUSH, 0x00, 2)` fires when bit 2 of
// register 0x00 is set.
constexpr msp430_event_map row(event_type type, uint8_t addr, uint8_t bit) { return {type, addr, bit, 1, 1}; }

// Rows are scanned in order, so a register value with several bits set queues several events, in
// table order.
const msp430_event_map msp430_ev_maps[] = {
    row(EVENT_SCROLL_LEFT, 0x00, 0),      row(EVENT_SCROLL_RIGHT, 0x00, 1),     row(EVENT_PUSH, 0x00, 2),
    row(EVENT_RELEASE, 0x00, 3),          row(EVENT_BUTTON_1_PRESS, 0x01, 0),   row(EVENT_BUTTON_2_PRESS, 0x01, 1),
    row(EVENT_BUTTON_3_PRESS, 0x01, 2),   row(EVENT_BUTTON_4_PRESS, 0x01, 3),   row(EVENT_BUTTON_5_PRESS, 0x01, 4),
    row(EVENT_BUTTON_6_PRESS, 0x01, 5),   row(EVENT_BUTTON_7_PRESS, 0x01, 6),   row(EVENT_BUTTON_8_PRESS, 0x01, 7),
    row(EVENT_BUTTON_1_RELEASE, 0x1b, 0), row(EVENT_BUTTON_2_RELEASE, 0x1b, 1), row(EVENT_BUTTON_3_RELEASE, 0x1b, 2),
    row(EVENT_BUTTON_4_RELEASE, 0x1b, 3), row(EVENT_BUTTON_5_RELEASE, 0x1b, 4), row(EVENT_BUTTON_6_RELEASE, 0x1b, 5),
    row(EVENT_BUTTON_7_RELEASE, 0x1b, 6), row(EVENT_BUTTON_8_RELEASE, 0x1b, 7), row(EVENT_PROX_1_IN, 0x02, 0),
    row(EVENT_PROX_2_IN, 0x02, 1),        row(EVENT_PROX_3_IN, 0x02, 2),        row(EVENT_PROX_4_IN, 0x02, 3),
    row(EVENT_PROX_1_OUT, 0x02, 4),       row(EVENT_PROX_2_OUT, 0x02, 5),       row(EVENT_PROX_3_OUT, 0x02, 6),
    row(EVENT_PROX_4_OUT, 0x02, 7),       row(EVENT_TOUCH_SWIPE_1, 0x03, 0),    row(EVENT_TOUCH_SWIPE_2, 0x03, 1),
    row(EVENT_TOUCH_SWIPE_3, 0x03, 2),    row(EVENT_TOUCH_SWIPE_4, 0x03, 3),    row(EVENT_TOUCH_1, 0x03, 4),
    row(EVENT_TOUCH_2, 0x03, 5),          row(EVENT_TOUCH_3, 0x03, 6),          row(EVENT_FACTORY_RESET, 0x04, 0),
    row(EVENT_TALLY_CHANGE, 0x04, 1),     row(EVENT_LOCK_CHANGE, 0x04, 2),      row(EVENT_EXPANSION_TRIG_2, 0x04, 5),
};

// Occupied slots in arrival order; `slots` is the array size the queue
// has grown to (4, doubling while that stays at most 1000, so 512 at most).
struct ev_queue {
    // False before init and after uninit; both adding and reading check it under the lock and do
    // nothing while it is false.
    bool exists = false;
    // The limit that `ev_queue_add_event` grows or resets; the deque itself is not bounded by it.
    size_t slots = 0;
    std::deque<struct event> events;
};

// Shared by the event thread and the public calls, with `lock` guarding the queue. `result` is
// written by the thread and read by uninit only after `stop()` returns.
struct {
    worker_thread thread;
    ev_queue queue;
    std::mutex lock;
    int irq_fd = -1;
    int result = 0;
} ev_process;

// Set only once the thread has started, and cleared last in uninit.
std::atomic<bool> event_inited{false};

// The caller must hold `lock`. It frees the deque's storage and marks the queue absent, so later
// adds and reads are refused.
void ev_queue_discard_locked()
{
    ev_process.queue.events.clear();
    ev_process.queue.events.shrink_to_fit();
    ev_process.queue.slots = 0;
    ev_process.queue.exists = false;
}

void ev_queue_add_event(event_type type)
{
    std::lock_guard<std::mutex> g(ev_process.lock);
    ev_queue &q = ev_process.queue;
    if (!q.exists) {
        LOGMSG(LOG_err, "msp430: event queue not initialized\n");
        return;
    }
    // Trace: with 4 queued, slots becomes 8, then 16, and so on up to 512. With 512 queued, 1024
    // exceeds 1000, so the backlog is cleared, slots returns to 4 and the new event becomes the
    // only entry.
    if (q.events.size() == q.slots) {
        if (2 * q.slots <= kQueueMaxSlots) {
            q.slots *= 2;
        } else {
            // Dropping the backlog at once keeps the newest input
            // meaningful after a stall.
            LOGMSG(LOG_err, "msp430: event queue full\n");
            q.events.clear();
            q.slots = kQueueStartSlots;
        }
    }
    struct event e {
    };
    e.cat = EVENT_CATEGORY_INVALID;
    e.type = type;
    // The time is taken when the event is queued, not when the chip saw the input.
    e.msec = plat_monotonic_ms();
    e.info = 0;
    q.events.push_back(e);
}

// Example: value 0x05 at HMIREG0 queues EVENT_SCROLL_LEFT, then EVENT_PUSH. Each add takes the
// lock on its own, so a reader can run between them.
void queue_rows(uint8_t addr, int value)
{
    for (const auto &m : msp430_ev_maps)
        if (m.addr == addr && ((value >> m.shift) & m.mask) == m.on_val)
            ev_queue_add_event(m.type);
}

// HMIREG0 is always read. Its upper nibble gates a burst read of registers 0x01–0x05, and bit 7 of
// HMIREG4 gates the BUTTON_RELEASE read. A failed read ends the pass but keeps events already
// queued from earlier registers.
void ev_process_cycle()
{
    i2c_handle *h = msp430_handle();
    int hmi0 = i2c_smbus_read_byte_data(h, HMIREG0);
    if (hmi0 < 0) {
        LOGMSG(LOG_err, "msp430: HMIREG0 read failed\n");
        return;
    }
    queue_rows(HMIREG0, hmi0);
    if (!(hmi0 & 0xf0))
        return;
    unsigned char regs[5];
    if (i2c_read_from_reg(h, HMIREG1, reinterpret_cast<char *>(regs), sizeof(regs)) != 0) {
        LOGMSG(LOG_err, "msp430: HMIREG1-5 read failed\n");
        return;
    }
    for (uint8_t i = 0; i < 5; ++i)
        queue_rows(static_cast<uint8_t>(HMIREG1 + i), regs[i]);
    // `regs[3]` holds HMIREG4, since the burst starts at HMIREG1.
    if (!(regs[HMIREG4 - HMIREG1] & 0x80))
        return;
    int released = i2c_smbus_read_byte_data(h, BUTTON_RELEASE);
    if (released < 0) {
        LOGMSG(LOG_err, "msp430: BUTTON_RELEASE read failed\n");
        return;
    }
    queue_rows(BUTTON_RELEASE, released);
}

bool line_high(int fd)
{
    char buf[32];
    // Rewinds before each read so the value file is read from its start. A failed seek or read
    // counts as low, which ends the burst.
    if (plat_lseek(fd, 0, SEEK_SET) < 0)
        return false;
    ssize_t n = plat_read(fd, buf, sizeof(buf));
    return n > 0 && buf[0] == '1';
}

// Returns -1 without polling if the queue is absent, which is why init creates the queue before
// starting the thread. Returns 0 once a stop is requested.
int ev_process_loop()
{
    {
        std::lock_guard<std::mutex> g(ev_process.lock);
        if (!ev_process.queue.exists) {
            LOGMSG(LOG_err, "msp430: event queue not initialized\n");
            return -1;
        }
    }
    while (!ev_process.thread.stopping()) {
        struct pollfd pfd = {ev_process.irq_fd, POLLPRI, 0};
        int rc = plat_poll(&pfd, 1, kPollTimeoutMs);
        if (rc == 0)
            continue;
        // Every error just loops back to `poll`; only EINTR goes unlogged.
        if (rc < 0) {
            int err = errno;
            if (err != EINTR)
                LOGMSG(LOG_err, "msp430: irq gpio poll failed: [%d] %s\n", err, strerror(err));
            continue;
        }
        if (!(pfd.revents & POLLPRI)) {
            LOGMSG(LOG_err, "msp430: irq gpio poll returned non-zero but no POLLPRI\n");
            continue;
        }
        // The chip holds the line high while input is pending.
        for (int cycle = 0; cycle < kMaxCyclesPerBurst && !ev_process.thread.stopping(); ++cycle) {
            if (!line_high(ev_process.irq_fd))
                break;
            ev_process_cycle();
            if (cycle + 1 == kMaxCyclesPerBurst)
                LOGMSG(LOG_warn, "msp430: irq handler read count max reached\n");
        }
    }
    return 0;
}

} // namespace

// Creates the queue before starting the thread. A second call while running logs and returns 0
// without starting another thread.
int msp430_event_init(int irq_fd)
{
    if (event_inited) {
        LOGMSG(LOG_err, "msp430: event handling already initialized\n");
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(ev_process.lock);
        if (ev_process.queue.exists) {
            LOGMSG(LOG_err, "msp430: event queue already initialized\n");
            return -1;
        }
        ev_process.queue.exists = true;
        ev_process.queue.slots = kQueueStartSlots;
        ev_process.queue.events.clear();
    }
    ev_process.irq_fd = irq_fd;
    ev_process.result = 0;
    // If the thread fails to start, the queue is discarded so a later init can start over.
    if (ev_process.thread.start("msp430_event", [] { ev_process.result = ev_process_loop(); }) != 0) {
        LOGMSG(LOG_err, "msp430: failed to create event handling thread\n");
        std::lock_guard<std::mutex> g(ev_process.lock);
        ev_queue_discard_locked();
        return -1;
    }
    event_inited = true;
    return 0;
}

// Stops the thread before discarding the queue, so the thread cannot add to it afterwards.
// `irq_fd` is only forgotten here, not closed.
void msp430_event_uninit(void)
{
    if (!event_inited)
        return;
    if (int err = ev_process.thread.stop())
        LOGMSG(LOG_err, "msp430: event handling thread join failed: %s\n", strerror(err));
    else if (ev_process.result != 0)
        LOGMSG(LOG_err, "msp430: event handling thread wait end: failure\n");
    {
        std::lock_guard<std::mutex> g(ev_process.lock);
        ev_queue_discard_locked();
    }
    ev_process.irq_fd = -1;
    event_inited = false;
}

// Pops the oldest event. Returns 1 with `*event` filled, 0 when there is none or the queue is
// absent, and -1 when the chip is not initialized; `*event` is written only on 1.
int msp430_get_event(struct event *event)
{
    if (!msp430_is_initialized()) {
        LOGMSG(LOG_err, "msp430: not initialized\n");
        return -1;
    }
    std::lock_guard<std::mutex> g(ev_process.lock);
    if (!ev_process.queue.exists) {
        LOGMSG(LOG_err, "msp430: event queue not initialized\n");
        return 0;
    }
    if (ev_process.queue.events.empty())
        return 0;
    *event = ev_process.queue.events.front();
    ev_process.queue.events.pop_front();
    return 1;
}
