/*
 * Driver for the wireless link module with id 0x7701. The peripheral poll thread calls insert,
 * poll and removed, which update the atomic presence and direction and bump a change counter. A
 * main-thread task runs every second and compares that counter with the last one reported, then
 * calls the change callback. As a result, the callback runs only from that task. init installs the
 * driver before adding the task and removes it again if the task cannot be added.
 */
#include "app/devices/wireless.h"

#include <atomic>

#include "app/base/tasks.h"
#include "app/devices/peripheral.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

constexpr int kWirelessId = 0x7701;
constexpr unsigned char kDirectionQuery = 0x56;
constexpr int kReceiver = 1;
constexpr int kTransmitter = 2;
constexpr int kUnknown = 0x99;
constexpr int kPollAttempts = 3;
constexpr int kAnswerTimeoutMs = 2000;
constexpr unsigned kRetryMs = 200;
constexpr int kCheckIntervalMs = 1000;

// Written by the poll thread, read by the main thread.
std::atomic<int> present{0};
std::atomic<int> direction{kUnknown};
std::atomic<int> changes{0};
// Main thread only.
int reported_changes;
int (*change_callback)(void);
task_t *check_task;
bool initialised;

const peripheral_driver wireless_driver = {wireless_insert, wireless_poll, wireless_removed};

bool valid_direction(int value) { return value == kReceiver || value == kTransmitter; }

void wireless_change()
{
    LOGMSG(LOG_info, "wireless: changed occured\n");
    if (present && direction == kReceiver)
        LOGMSG(LOG_info, "wireless: is input\n");
    else if (present && direction == kTransmitter)
        LOGMSG(LOG_info, "wireless: is output\n");
    else
        LOGMSG(LOG_info, "wireless: not present\n");
    ++changes;
}

} // namespace

int wireless_init(void)
{
    if (initialised)
        return 0;
    present = 0;
    direction = kUnknown;
    // Syncing the count here means that changes counted before init do not fire the callback.
    reported_changes = changes;
    if (peripheral_install(&wireless_driver) != 0)
        return -1;
    check_task = tasks_add(wireless_check_change, nullptr, kCheckIntervalMs, 1);
    if (!check_task) {
        peripheral_remove(&wireless_driver);
        return -1;
    }
    initialised = true;
    return 0;
}

void wireless_uninit(void)
{
    if (!initialised)
        return;
    // The task stops before the driver is removed.
    tasks_stop(check_task);
    check_task = nullptr;
    peripheral_remove(&wireless_driver);
    initialised = false;
}

int wireless_is_input(void) { return present && direction == kReceiver; }

int wireless_is_output(void) { return present && direction == kTransmitter; }

void wireless_set_change_callback(int (*cb)(void)) { change_callback = cb; }

int wireless_check_change(void * /*arg*/)
{
    // The counter is read once, so several changes between two checks give a single callback.
    const int now = changes;
    if (now != reported_changes) {
        if (change_callback)
            change_callback();
        reported_changes = now;
    }
    return 0;
}

int wireless_insert(int id)
{
    if (id != kWirelessId)
        return -1;
    LOGMSG(LOG_dbg, "wireless: it is a wirless device\n");
    present = 1;
    return 0;
}

void wireless_poll(void)
{
    unsigned char answer = kUnknown;
    int ret = 0;
    bool answered = false;
    // There are up to three attempts, 200 ms apart. Each attempt flushes first so a stale byte is
    // not taken as the answer.
    for (int attempt = 0; attempt < kPollAttempts && !answered; ++attempt) {
        if (attempt > 0)
            plat_sleep_ms(kRetryMs);
        peripheral_flush();
        const char query = static_cast<char>(kDirectionQuery);
        ret = peripheral_send(&query, 1);
        if (ret != 1) {
            LOGMSG(LOG_err, "wireless: poll: failed to send command, ret = %d\n", ret);
            // The query byte is not a valid direction, so a poll whose sends all fail is treated
            // as an invalid answer.
            answer = kDirectionQuery;
            continue;
        }
        char byte = static_cast<char>(kUnknown);
        ret = peripheral_read(&byte, 1, kAnswerTimeoutMs);
        answer = static_cast<unsigned char>(byte);
        answered = ret == 1;
    }
    if (!answered)
        LOGMSG(LOG_err, "wireless: poll: failed to get data, ret = %d\n", ret);
    // Only an answer that repeats the direction means nothing changed; a
    // module that keeps silent is told again every poll.
    if (answered && answer == direction)
        return;

    // The new answer is stored and the previous direction is returned in one step.
    const int old = direction.exchange(answer);
    // For example, if a receiver later answers 0x99, old = 1 is valid, so one change is reported
    // and wireless_is_input turns false.
    if (!valid_direction(answer)) {
        LOGMSG(LOG_err, "wireless: poll: unexpected direction value: %02X\n", answer);
        // A link that was an input or an output is neither now: the routing
        // must hear of it.
        if (valid_direction(old))
            wireless_change();
        return;
    }
    LOGMSG(LOG_dbg, "wireless direction is %s\n", answer == kReceiver ? "rx" : "tx");
    // Only a valid direction that differs from the stored one gets here, because a repeated answer
    // returned earlier.
    wireless_change();
}

void wireless_removed(void)
{
    // Removal always counts as a change.
    present = 0;
    direction = kUnknown;
    wireless_change();
}
