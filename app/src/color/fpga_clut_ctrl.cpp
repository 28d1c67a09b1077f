#include "app/color/fpga_clut_ctrl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "app/color/clut.h"
#include "brenmar/base/log.h"
#include "brenmar/base/worker.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/display/cmat.h"

namespace
{

// Request bits.
constexpr int REQ_MATRIX = 0x01;
constexpr int REQ_SCREEN_PRIMARY = 0x02;
constexpr int REQ_SCREEN_SECONDARY = 0x04;
constexpr int REQ_OUTPUT_PRIMARY = 0x08;
constexpr int REQ_BYPASS_ENABLE = 0x20;
constexpr int REQ_BYPASS_MASK = 0x40;
constexpr int REQ_SCREEN_LUTS = REQ_SCREEN_PRIMARY | REQ_SCREEN_SECONDARY;

constexpr int kMaskBytes = FPGA_CLUT_BYPASS_MASK_BYTES;
using mask_t = std::array<uint8_t, kMaskBytes>;

// The first retry after a failed transfer comes soon (a glitch on the bus);
// while the FPGA keeps failing the pause doubles, so that a missing FPGA
// does not fill the log.
constexpr uint32_t kRetryFirstMs = 100;
constexpr uint32_t kRetryMaxMs = 10000;

constexpr int32_t kOne = 65536;

// The LUTs by selector: their look slot, request bit and failure message.
struct lut_slot {
    enum fpga_lut_sel sel;
    int request;
    const char *failure;
};
const lut_slot kLuts[] = {
    {FPGA_LUT_SCREEN_PRIMARY, REQ_SCREEN_PRIMARY, "fpga-clut-ctrl: failed to set screen primary LUT in fpga\n"},
    {FPGA_LUT_SCREEN_SECONDARY, REQ_SCREEN_SECONDARY, "fpga-clut-ctrl: failed to set screen secondary LUT in fpga\n"},
    {FPGA_LUT_OUTPUT_PRIMARY, REQ_OUTPUT_PRIMARY, "fpga-clut-ctrl: failed to set output primary LUT in fpga\n"},
};
constexpr int kLutCount = 3;

// Everything the setters store, guarded by request_lock.
struct stored_values {
    int output_source = FPGA_CLUT_OUTPUT_OUTPUT_LOOK;
    const clut_table_t *table = nullptr;   // nullptr: table 0
    int32_t gains[3] = {kOne, kOne, kOne}; // blue, green, red
    int32_t levels[2] = {kOne, kOne};      // display brightness {A, M}
    int32_t brightness = kOne;
    int32_t contrast = kOne;
    int32_t saturation = kOne;
    int32_t hue = 0;
    int bypass_enable = 0;
    mask_t pending_mask{};
};

// Request lock: the request bits, the stored values, the pending mask and
// the pass state. The look lock is only ever taken inside it (the worker) or
// alone (fpga_clut_share_look), never the other way round.
std::mutex request_lock;
std::condition_variable idle_changed; // with request_lock
int requests = 0;
bool in_pass = false;
stored_values values;

// The looks by LUT, each a share the setters hand over; the worker takes
// its own share of one for a build.
std::mutex look_lock;
shared_look looks[kLutCount];

worker_thread worker;
std::atomic<bool> initialised{false};

// The worker's own: the LUT buffers, the matrix and what each FPGA mask slot
// holds (nothing known after a failed load).
uint8_t lut_buffers[kLutCount][CLUT_LATTICE_BYTES];
cmat_t screen_matrix;
struct mask_slots {
    int applied_enable = 0;
    int current = 0;
    mask_t copy[2]{};
    bool known[2] = {true, true};
} slots;

int clamp_percent(int v) { return std::clamp(v, 0, 100); }

// Raises request bits and wakes the worker. The worker's wait predicate
// takes request_lock, so the wake comes after it is released.
void raise_requests(int bits)
{
    {
        std::lock_guard<std::mutex> g(request_lock);
        requests |= bits;
    }
    worker.wake();
}

template <typename F> void store_and_raise(int bits, F &&store)
{
    {
        std::lock_guard<std::mutex> g(request_lock);
        store();
        requests |= bits;
    }
    worker.wake();
}

const clut_table_t *correction_table() { return values.table ? values.table : clut_correction_table(0); }

// One LUT from its look and the rest of its chain; request_lock is held.
void build_lut(uint8_t *out, int look_index, bool screen_chain)
{
    // A share of its own: a setter may replace the look meanwhile.
    shared_look held;
    if (look_index >= 0) {
        std::lock_guard<std::mutex> g(look_lock);
        held = looks[look_index];
    }
    const look_t *look = held.get();
    const clut_step_t screen[] = {
        {look_apply, &look},
        {clut_step_gains, values.gains},
        {clut_step_levels, values.levels},
        {clut_step_correction, correction_table()},
        {nullptr, nullptr},
    };
    const clut_step_t output[] = {{look_apply, &look}, {nullptr, nullptr}};
    clut_lattice_build(screen_chain ? screen : output, out, CLUT_LATTICE_SIZE);
}

// The index of the LUT `sel` in kLuts, -1 for another selector.
int lut_index(enum fpga_lut_sel sel)
{
    for (int i = 0; i < kLutCount; ++i)
        if (kLuts[i].sel == sel)
            return i;
    return -1;
}

// Places the mask in a slot of the FPGA and applies the enable; the request
// bits that failed.
int send_bypass(int work, const mask_t &mask, int enable)
{
    if (work & REQ_BYPASS_MASK) {
        if (slots.known[0] && mask == slots.copy[0]) {
            slots.current = 0;
        } else if (slots.known[1] && mask == slots.copy[1]) {
            slots.current = 1;
        } else {
            // The picture stays on the current slot while the other one loads.
            const int next = 1 - slots.current;
            if (fpga_select_lut_bypass(slots.applied_enable, slots.current, next) != 0 ||
                fpga_load_lut_bypass(mask.data(), kMaskBytes) != 0) {
                // Part of the mask may have reached the slot: never switch to
                // it without loading it again.
                slots.known[next] = false;
                LOGMSG(LOG_err, "fpga-clut-ctrl: failed to load LUT bypass mask in fpga\n");
                return REQ_BYPASS_ENABLE | REQ_BYPASS_MASK;
            }
            slots.copy[next] = mask;
            slots.known[next] = true;
            slots.current = next;
        }
    }
    if (fpga_select_lut_bypass(enable, slots.current, 0) != 0) {
        LOGMSG(LOG_err, "fpga-clut-ctrl: failed to select LUT bypass in fpga\n");
        return REQ_BYPASS_ENABLE;
    }
    slots.applied_enable = enable;
    return 0;
}

// One pass: the request bits that failed and stay raised.
int run_pass()
{
    int work;
    int enable;
    mask_t mask;
    {
        std::lock_guard<std::mutex> g(request_lock);
        work = requests;
        requests = 0;
        in_pass = true;
        // The output LUT follows every change of the screen look while linked.
        if (values.output_source == FPGA_CLUT_OUTPUT_SCREEN_LOOK && (work & REQ_SCREEN_PRIMARY))
            work |= REQ_OUTPUT_PRIMARY;
        if (work & REQ_BYPASS_MASK)
            mask = values.pending_mask;
        enable = values.bypass_enable;

        if (work & REQ_SCREEN_PRIMARY)
            build_lut(lut_buffers[0], 0, true);
        if (work & REQ_SCREEN_SECONDARY)
            build_lut(lut_buffers[1], 1, true);
        if (work & REQ_OUTPUT_PRIMARY) {
            const int source = values.output_source;
            const int look = source == FPGA_CLUT_OUTPUT_SCREEN_LOOK   ? 0
                             : source == FPGA_CLUT_OUTPUT_OUTPUT_LOOK ? 2
                                                                      : -1;
            build_lut(lut_buffers[2], look, false);
        }
        if (work & REQ_MATRIX)
            cmat_build_screen(&screen_matrix, values.brightness, values.contrast, values.saturation, values.hue);
    }

    int failed = 0;
    for (int i = 0; i < kLutCount; ++i) {
        if (!(work & kLuts[i].request))
            continue;
        if (fpga_set_clut(kLuts[i].sel, lut_buffers[i], CLUT_LATTICE_BYTES) != 0) {
            LOGMSG(LOG_err, "%s", kLuts[i].failure);
            failed |= kLuts[i].request;
        }
    }
    if (work & REQ_BYPASS_ENABLE)
        failed |= send_bypass(work, mask, enable);
    if ((work & REQ_MATRIX) && cmat_send(&screen_matrix) != 0) {
        LOGMSG(LOG_err, "fpga-clut-ctrl: failed to set matrix in fpga\n");
        failed |= REQ_MATRIX;
    }
    return failed;
}

void update_lut_loop()
{
    uint32_t retry_ms = 0;
    while (worker.wait([] {
        std::lock_guard<std::mutex> g(request_lock);
        return requests != 0;
    })) {
        const int failed = run_pass();
        {
            std::lock_guard<std::mutex> g(request_lock);
            requests |= failed;
            in_pass = false;
        }
        idle_changed.notify_all();
        if (failed) {
            retry_ms = retry_ms ? std::min(retry_ms * 2, kRetryMaxMs) : kRetryFirstMs;
            worker.sleep_ms(retry_ms);
        } else {
            retry_ms = 0;
        }
    }
}

} // namespace

int fpga_clut_ctrl_init(void)
{
    if (initialised.load()) {
        LOGMSG(LOG_err, "fpga-clut-ctrl: already initialized\n");
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(request_lock);
        requests = 0;
        in_pass = false;
        values.table = clut_correction_table(0);
    }
    // A freshly started FPGA holds empty mask slots.
    slots = mask_slots{};
    if (worker.start("fpga-clut", update_lut_loop) != 0) {
        LOGMSG(LOG_err, "fpga-clut-ctrl: failed to create thread\n\n");
        return -1;
    }
    initialised = true;
    raise_requests(REQ_SCREEN_LUTS);
    return 0;
}

void fpga_clut_ctrl_uninit(void)
{
    if (!initialised.load())
        return;
    if (const int err = worker.stop())
        LOGMSG(LOG_err, "fpga-clut-ctrl: thread join failed: %s\n", strerror(err));
    idle_changed.notify_all();
    fpga_select_lut_bypass(0, 0, 0);
    {
        std::lock_guard<std::mutex> g(request_lock);
        values = stored_values{};
        requests = 0;
        in_pass = false;
    }
    // Let go of outside the lock, as in fpga_clut_share_look.
    shared_look dropped[kLutCount];
    {
        std::lock_guard<std::mutex> g(look_lock);
        for (int i = 0; i < kLutCount; ++i)
            dropped[i].swap(looks[i]);
    }
    initialised = false;
}

void fpga_clut_screen_set_correction_type(int type)
{
    // An unknown type keeps the panel's table: the rebuild asked for still
    // comes, with the correction the panel had.
    const clut_table_t *table = clut_correction_table(type);
    if (!table)
        LOGMSG(LOG_err, "fpga-clut-ctrl: unsupported correction type\n");
    store_and_raise(REQ_SCREEN_LUTS, [&] {
        if (table)
            values.table = table;
    });
}

void fpga_clut_set_display_brightness(int value)
{
    const int v = clamp_percent(value);
    const int32_t d = (v - 50) * kOne / 100;
    int32_t a = kOne, m = kOne + d;
    if (v >= 50) {
        // M stays within 0.5..1.0, so the lift A = 1 / M stays within 1..2.
        m = kOne - d;
        a = static_cast<int32_t>((int64_t{1} << 32) / m);
    }
    store_and_raise(REQ_SCREEN_LUTS, [&] {
        values.levels[0] = a;
        values.levels[1] = m;
    });
}

void fpga_clut_set_rgb_gains(int red, int green, int blue)
{
    auto gain = [](int v) { return static_cast<int32_t>(std::clamp(v, 0, 255) << 9); };
    store_and_raise(REQ_SCREEN_LUTS, [&] {
        values.gains[0] = gain(blue);
        values.gains[1] = gain(green);
        values.gains[2] = gain(red);
    });
}

void fpga_clut_set_brightness(int value)
{
    store_and_raise(REQ_MATRIX, [&] { values.brightness = cmat_brightness_value(clamp_percent(value)); });
}

void fpga_clut_set_contrast(int value)
{
    store_and_raise(REQ_MATRIX, [&] { values.contrast = cmat_gain_value(clamp_percent(value)); });
}

void fpga_clut_set_saturation(int value)
{
    store_and_raise(REQ_MATRIX, [&] { values.saturation = cmat_gain_value(clamp_percent(value)); });
}

void fpga_clut_set_hue(int value)
{
    store_and_raise(REQ_MATRIX, [&] { values.hue = cmat_hue_value(clamp_percent(value)); });
}

void fpga_clut_set_output_source(int source)
{
    store_and_raise(REQ_OUTPUT_PRIMARY, [&] { values.output_source = source; });
}

void fpga_clut_set_look(enum fpga_lut_sel sel, const look_t *look)
{
    if (lut_index(sel) < 0)
        return;
    look_t *copy = look ? look_copy(look) : nullptr;
    if (look && !copy)
        LOGMSG(LOG_err, "fpga-clut-ctrl: out of memory for the look\n");
    fpga_clut_share_look(sel, look_share(copy));
}

void fpga_clut_share_look(enum fpga_lut_sel sel, shared_look look)
{
    const int index = lut_index(sel);
    if (index < 0)
        return;
    {
        std::lock_guard<std::mutex> g(look_lock);
        looks[index].swap(look);
    }
    // `look` holds the one replaced: its last share may go here, outside
    // the lock the worker waits on.
    raise_requests(kLuts[index].request);
}

void fpga_clut_set_lut_bypass(int enable, const unsigned char *mask, int length)
{
    store_and_raise(REQ_BYPASS_ENABLE | (mask && length > 0 ? REQ_BYPASS_MASK : 0), [&] {
        values.bypass_enable = enable ? 1 : 0;
        if (mask && length > 0) {
            const size_t n = std::min(static_cast<size_t>(length), static_cast<size_t>(kMaskBytes));
            std::memcpy(values.pending_mask.data(), mask, n);
            std::fill(values.pending_mask.begin() + static_cast<std::ptrdiff_t>(n), values.pending_mask.end(), 0);
        }
    });
}

int fpga_clut_ctrl_wait_idle(void)
{
    if (!initialised.load())
        return -1;
    std::unique_lock<std::mutex> g(request_lock);
    idle_changed.wait(g, [] { return (requests == 0 && !in_pass) || !worker.running(); });
    return 0;
}
