// Sync helpers for the SDI inputs (input switching with a growing dwell)
// and for the HDMI and wireless inputs (an HDMI output pulse).
#include "app/video/videoin_sync_helper.h"

#include <algorithm>
#include <cstdint>

#include "app/base/tasks.h"
#include "app/features/compctrl.h"
#include "app/video/video.h"
#include "app/video/video_io.h"
#include "app/video/videoin.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

// Dwell on the SDI input before the first switch to HDMI; each later return to SDI dwells 50 ms
// longer (kWaitStepMs), capped at kLongestWaitMs.
constexpr int kFirstWaitMs = 600;
constexpr int kHdmiDwellMs = 100;
constexpr int kWaitStepMs = 50;
constexpr int kLongestWaitMs = 5000;
constexpr uint32_t kPulseEveryMs = 2500;

// The SDI states cycle as IDLE, WAITING, ON_HDMI, then BACK_ON_SDI and ON_HDMI in turn, until sync
// appears while on SDI.
enum sdi_state { SDI_IDLE = 0, SDI_WAITING = 1, SDI_ON_HDMI = 2, SDI_BACK_ON_SDI = 3 };

struct sdi_helper {
    const char *func_name;
    int input;
    int state = SDI_IDLE;
    uint32_t start_ms = 0;
    uint32_t switch_ms = 0;
    int returns = 0;
    // Grows per return: 600, 650, 700 ms and so on, reaching 5000 after (5000 - 600) / 50 = 88
    // returns.
    int wait_ms = kFirstWaitMs;
};

struct helpers {
    bool started = false;
    task_t *hdmi_task = nullptr;
    task_t *sdi_tasks[2] = {nullptr, nullptr};
    sdi_helper sdi[2] = {{"input_sdi", VIDEO_IO_INPUT_SDI}, {"input_sdi2", VIDEO_IO_INPUT_SDI2}};
    uint32_t signal_seen_ms = 0; // the HDMI helper's last time the signal counted as present
};

helpers _s;

// A function missing from the catalogue, or whose state cannot be read, counts as off.
bool func_on(const char *name)
{
    const comp_func_t *f = compctrl_find_func(name);
    comp_func_state state = COMP_FUNC_OFF;
    return f && compctrl_get_func_onoff_state(f, &state) == 0 && state == COMP_FUNC_ON;
}

int sdi_step(void *arg)
{
    sdi_helper &h = *static_cast<sdi_helper *>(arg);
    // With the input's function off, the helper drops back to idle and the next start begins at
    // the first dwell again.
    if (!func_on(h.func_name)) {
        h.state = SDI_IDLE;
        return 0;
    }
    const uint32_t now = plat_monotonic_ms();
    // Sync found while WAITING or BACK_ON_SDI means the SDI input itself locked, so the forced
    // no-sync is released and the helper rests.
    if (!videoin_is_nosync()) {
        if (h.state == SDI_IDLE)
            return 0;
        if (h.state == SDI_WAITING || h.state == SDI_BACK_ON_SDI) {
            video_force_nosync(0);
            LOGMSG(LOG_info, "vidin-sync-helper: sdi nosync: sync took %dms\n\n", static_cast<int>(now - h.start_ms));
            h.state = SDI_IDLE;
            return 0;
        }
        // On HDMI the signal seen is the HDMI input's: keep alternating.
    }
    switch (h.state) {
    case SDI_IDLE:
        h.start_ms = now;
        h.returns = 0;
        h.wait_ms = kFirstWaitMs;
        // The picture of the other input must not show while it is routed.
        video_force_nosync(1);
        h.state = SDI_WAITING;
        LOGMSG(LOG_info, "vidin-sync-helper: sdi nosync: start (waiting for %dms)\n", kFirstWaitMs);
        break;
    case SDI_WAITING:
        // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond
        // counter.
        if (now - h.start_ms > static_cast<uint32_t>(h.wait_ms)) {
            video_io_set_input(VIDEO_IO_INPUT_HDMI);
            h.switch_ms = now;
            h.state = SDI_ON_HDMI;
            LOGMSG(LOG_info, "vidin-sync-helper: sdi nosync: switching to hdmi for %dms\n", kHdmiDwellMs);
        }
        break;
    case SDI_ON_HDMI:
        if (now - h.switch_ms > static_cast<uint32_t>(kHdmiDwellMs)) {
            h.switch_ms = now;
            ++h.returns;
            video_io_set_input(h.input);
            h.state = SDI_BACK_ON_SDI;
            LOGMSG(LOG_info, "vidin-sync-helper: sdi nosync: switching to sdi for %dms (%d)\n", h.wait_ms, h.returns);
        }
        break;
    case SDI_BACK_ON_SDI:
        if (now - h.switch_ms > static_cast<uint32_t>(h.wait_ms)) {
            // The dwell grows before the switch away, so the next SDI stay is longer; from 600 ms
            // it becomes 650 ms.
            h.wait_ms = std::min(h.wait_ms + kWaitStepMs, kLongestWaitMs);
            video_io_set_input(VIDEO_IO_INPUT_HDMI);
            h.switch_ms = now;
            h.state = SDI_ON_HDMI;
            LOGMSG(LOG_info, "vidin-sync-helper: sdi nosync: switching to hdmi again for %dms\n", kHdmiDwellMs);
        }
        break;
    }
    return 0;
}

int hdmi_step(void *)
{
    const uint32_t now = plat_monotonic_ms();
    if ((func_on("input_hdmi") || func_on("input_wireless")) && videoin_is_nosync()) {
        // The timestamp is refreshed on every call that does not return here, so while no-sync
        // lasts a pulse comes at most every 2500 ms; signal last seen at 9950 ms gives a pulse at
        // the first step at or after 12450 ms.
        if (now - _s.signal_seen_ms < kPulseEveryMs)
            return 0;
        // A source that lost the link may only retry when the output
        // toggles; the pulse ends in the user's switch state.
        LOGMSG(LOG_info, "vidin-sync-helper: temp hdmi out enable\n");
        // The output's state is read first so the pulse can leave it as it was.
        const int was_on = video_io_hdmi_output_get();
        video_io_hdmi_output(0);
        plat_sleep_ms(25);
        video_io_hdmi_output(1);
        plat_sleep_ms(25);
        if (!was_on)
            video_io_hdmi_output(0);
    }
    _s.signal_seen_ms = now;
    return 0;
}

} // namespace

int videoin_sync_helper_init(void)
{
    if (_s.started) {
        LOGMSG(LOG_err, "vidin-sync-helper: already initialized\n");
        return -1;
    }
    // Clears any state left from an earlier run, so the SDI helpers restart idle with the first
    // dwell.
    _s = helpers{};
    _s.signal_seen_ms = plat_monotonic_ms();
    _s.hdmi_task = tasks_add(hdmi_step, nullptr, 100, 1);
    for (int i = 0; i < 2; ++i)
        _s.sdi_tasks[i] = tasks_add(sdi_step, &_s.sdi[i], 50, 1);
    // Set before the check so that uninit does not return early and stops whichever tasks were
    // added.
    _s.started = true;
    if (!_s.hdmi_task || !_s.sdi_tasks[0] || !_s.sdi_tasks[1]) {
        videoin_sync_helper_uninit(); // stops the ones that were added
        return -1;
    }
    return 0;
}

void videoin_sync_helper_uninit(void)
{
    if (!_s.started)
        return;
    if (_s.hdmi_task)
        tasks_stop(_s.hdmi_task);
    for (task_t *&t : _s.sdi_tasks)
        if (t)
            tasks_stop(t);
    // Resetting the state lets init run again.
    _s = helpers{};
}
