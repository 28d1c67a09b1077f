#include "app/scopes/overlays.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <sched.h>

#include "app/scopes/overlays_lumahistogram.h"
#include "app/scopes/overlays_waveform.h"
#include "app/scopes/overlays_ycbcrparade.h"
#include "app/scopes/overlays_ycbcrvectorscope.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"
#include "brenmar/display/kt9_fb.h"

namespace
{

constexpr uint32_t kStatsWindowMs = 3000;

const overlay_scope_t *const kScopes[OVERLAY_COUNT] = {&overlays_waveform, &overlays_lumahistogram,
                                                       &overlays_ycbcrparade, &overlays_ycbcrvectorscope};

struct manager {
    overlay_slot_t slots[OVERLAY_COUNT];
    bool failed[OVERLAY_COUNT] = {};
    rect_size_t video{0, 0};
    int markings = 0;
    int hflip = 0, vflip = 0;
    int active = 0;

    manager()
    {
        for (int i = 0; i < OVERLAY_COUNT; ++i)
            slots[i] = {kScopes[i], 1, OVERLAY_LOWER_LEFT, 0, 0, 0};
    }
};

// Main-thread state; the overlay thread reads the slots, which change only
// while it is stopped.
manager mgr;
std::atomic<bool> inited{false};

// The hand-off from the video transfer thread: where its frames are, the
// newest frame not yet taken and the frame the thread reads now (its index,
// -1 for none), which the video path must neither give back to the capture
// nor draw into until the thread lets go of it. The frame geometry travels
// with the frame, so that a change of video size never pairs an old index
// with a new stride.
struct handoff {
    std::mutex lock;
    std::condition_variable released;
    const uint8_t *base = nullptr;
    size_t frame_bytes = 0;
    int frames = 0;
    const uint8_t *pending = nullptr;
    int pending_index = -1;
    int held_index = -1;
};
handoff mailbox;

worker_thread worker;

bool valid_id(int id) { return id >= 0 && id < OVERLAY_COUNT; }

overlay_slot_t *first_enabled()
{
    for (overlay_slot_t &s : mgr.slots)
        if (s.enabled)
            return &s;
    return nullptr;
}

int configure(const overlay_slot_t &s)
{
    return s.scope->configure(s.size, mgr.video, mgr.markings, s.param, mgr.hflip, mgr.vflip, s.intensity);
}

void configure_all()
{
    for (const overlay_slot_t &s : mgr.slots)
        configure(s);
}

bool take_frame(const uint8_t **frame)
{
    std::lock_guard<std::mutex> g(mailbox.lock);
    *frame = mailbox.pending;
    mailbox.held_index = *frame ? mailbox.pending_index : -1;
    mailbox.pending = nullptr;
    mailbox.pending_index = -1;
    return *frame != nullptr;
}

void let_go_of_frame()
{
    {
        std::lock_guard<std::mutex> g(mailbox.lock);
        mailbox.held_index = -1;
    }
    mailbox.released.notify_all();
}

bool frame_waiting()
{
    std::lock_guard<std::mutex> g(mailbox.lock);
    return mailbox.pending != nullptr;
}

void overlays_loop()
{
    uint32_t window_start = plat_monotonic_ms();
    unsigned passes = 0;
    while (worker.wait(frame_waiting)) {
        const uint8_t *frame = nullptr;
        if (!take_frame(&frame))
            continue;
        void *buffer = kt9_fb_next_frame(FB_VIDEO_1);
        if (const overlay_slot_t *s = first_enabled(); s && buffer)
            s->scope->compute(frame, buffer);
        // The pass ends before its result is shown: whoever sees the plane
        // turn knows which window the pass was counted in.
        const uint32_t pass_end = plat_monotonic_ms();
        kt9_fb_next_frame_pan(FB_VIDEO_1);
        // The frame stays the scope's for the whole pass.
        let_go_of_frame();

        ++passes;
        const uint32_t elapsed = pass_end - window_start;
        if (elapsed > kStatsWindowMs) {
            LOGMSG(LOG_dbg, "overlay avg time: %dmsec\n", static_cast<int>(elapsed / passes));
            LOGMSG(LOG_dbg, "overlay framerate: %dfps\n", static_cast<int>(passes * 1000u / elapsed));
            passes = 0;
            window_start = pass_end;
        }
    }
}

// The plane's place for a scope of `plane` at `location`, on an OSD of
// `osd` over a picture of `video` (centred both ways, as the picture
// plane is): a corner of the picture, not of the panel, so that a picture
// narrower than the panel (1024 wide) keeps its scope off the bars beside
// it.
rect_orig_t place(rect_size_t plane, rect_size_t osd, rect_size_t video, int size, int location)
{
    rect_orig_t at{0, 0};
    if (size == OVERLAY_SIZE_FULL_SCREEN) {
        at = {(osd.w - plane.w) / 2, (osd.h - plane.h) / 2};
    } else {
        const int left = (osd.w - video.w) / 2, top = (osd.h - video.h) / 2;
        const bool right = location == OVERLAY_UPPER_RIGHT || location == OVERLAY_LOWER_RIGHT;
        const bool lower = location == OVERLAY_LOWER_LEFT || location == OVERLAY_LOWER_RIGHT;
        at = {right ? left + video.w - plane.w : left, lower ? top + video.h - plane.h : top};
        if (mgr.hflip)
            at.x = (osd.w - plane.w) - at.x;
        if (mgr.vflip)
            at.y = (osd.h - plane.h) - at.y;
    }
    // A plane larger than the OSD starts at its edge rather than before it.
    return {std::max(at.x, 0), std::max(at.y, 0)};
}

void set_active(int on)
{
    if ((on != 0) == (mgr.active != 0))
        return;
    if (!on) {
        overlays_loop_stop();
        kt9_fb_enable(FB_VIDEO_1, 0);
        kt9_fb_set_zoom(FB_VIDEO_1, 0, 0);
        kt9_fb_enable_v_expand(FB_VIDEO_1, 0);
        kt9_fb_enable(FB_VIDEO_0, 1);
        mgr.active = 0;
        return;
    }
    if (!kt9_fb_memory(FB_VIDEO_1, nullptr, nullptr, nullptr, nullptr)) {
        LOGMSG(LOG_err, "overlays: no scope plane\n");
        return;
    }
    const overlay_slot_t *s = first_enabled();
    if (s) {
        rect_size_t plane{0, 0};
        int zoom = 0, expand = 0;
        s->scope->dimensions(&plane, &zoom, &expand);
        const int location =
            !s->scope->location_applies || s->scope->location_applies(s->size) ? s->location : OVERLAY_LOWER_LEFT;
        rect_size_t osd{0, 0};
        kt9_fb_get_size(FB_OSD, &osd);
        // Drawn only into a plane of the size the scope asked for: without
        // one the scope stays off.
        if (plane.w <= 0 || plane.h <= 0 || kt9_fb_set_size(FB_VIDEO_1, plane) != 0) {
            LOGMSG(LOG_err, "overlays: cannot size the plane of scope %d to %dx%d\n", s->scope->id, plane.w, plane.h);
            return;
        }
        kt9_fb_set_orig(FB_VIDEO_1, place(plane, osd, mgr.video, s->size, location));
        kt9_fb_set_zoom(FB_VIDEO_1, 0, static_cast<unsigned>(zoom));
        kt9_fb_enable_v_expand(FB_VIDEO_1, expand);
        if (s->size == OVERLAY_SIZE_FULL_SCREEN)
            kt9_fb_enable(FB_VIDEO_0, 0);
    }
    kt9_fb_enable(FB_VIDEO_1, 1);
    kt9_fb_clear(FB_VIDEO_1);
    overlays_loop_start();
    mgr.active = 1;
}

// A change of geometry: through inactive and back to the state before.
template <typename Change> void with_plane_off(Change change)
{
    const int was = mgr.active;
    set_active(0);
    change();
    if (was)
        set_active(1);
}

// A change the thread must not see half done: stopped around it.
template <typename Change> void with_thread_stopped(Change change)
{
    const bool was = mgr.active != 0;
    if (was)
        overlays_loop_stop();
    change();
    if (was)
        overlays_loop_start();
}

void read_video_size()
{
    int size = 0, w = 0, h = 0, bpp = 0;
    auto *base = static_cast<const uint8_t *>(kt9_fb_memory(FB_VIDEO_0, &size, &w, &h, &bpp));
    if (!base)
        w = h = size = 0;
    mgr.video = {w, h};
    const size_t frame_bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    std::lock_guard<std::mutex> g(mailbox.lock);
    mailbox.base = base;
    mailbox.frame_bytes = frame_bytes;
    mailbox.frames = frame_bytes ? static_cast<int>(static_cast<size_t>(size) / frame_bytes) : 0;
    // A waiting frame was cut at the old size.
    mailbox.pending = nullptr;
    mailbox.pending_index = -1;
}

} // namespace

int overlays_init(void)
{
    if (inited) {
        LOGMSG(LOG_warn, "overlays: already initialized\n");
        return 0;
    }
    mgr = manager{};
    int rc = 0;
    // Every scope is set up even after one fails; a failed one cannot be
    // shown.
    for (int i = 0; i < OVERLAY_COUNT; ++i) {
        mgr.failed[i] = kScopes[i]->init() != 0;
        if (mgr.failed[i])
            rc = -1;
    }
    read_video_size();
    configure_all();
    inited = true;
    return rc;
}

void overlays_uninit(void)
{
    if (!inited)
        return;
    overlays_hide_all();
    set_active(0);
    overlays_loop_stop();
    waveform_uninit();
    lumahistogram_uninit();
    ycbcrparade_uninit();
    ycbcrvectorscope_uninit();
    {
        std::lock_guard<std::mutex> g(mailbox.lock);
        mailbox.pending = nullptr;
        mailbox.pending_index = -1;
    }
    mgr = manager{};
    inited = false;
}

void overlays_set_frame(int index)
{
    {
        std::lock_guard<std::mutex> g(mailbox.lock);
        if (!mailbox.base || index < 0 || index >= mailbox.frames)
            return;
        mailbox.pending = mailbox.base + mailbox.frame_bytes * static_cast<size_t>(index);
        mailbox.pending_index = index;
    }
    worker.wake();
}

int overlays_frame_in_use(int index)
{
    std::lock_guard<std::mutex> g(mailbox.lock);
    return index >= 0 && (index == mailbox.held_index || index == mailbox.pending_index);
}

void overlays_drop_frames(void)
{
    std::unique_lock<std::mutex> g(mailbox.lock);
    mailbox.pending = nullptr;
    mailbox.pending_index = -1;
    mailbox.released.wait(g, [] { return mailbox.held_index < 0; });
}

int overlays_show(int id)
{
    if (!inited || !valid_id(id))
        return -1;
    if (mgr.failed[id]) {
        LOGMSG(LOG_err, "overlays: scope %d could not be set up\n", id);
        return -1;
    }
    for (int i = 0; i < OVERLAY_COUNT; ++i)
        if (mgr.slots[i].enabled)
            overlays_hide(i);
    mgr.slots[id].enabled = 1;
    set_active(1);
    return 0;
}

void overlays_hide(int id)
{
    if (!inited || !valid_id(id) || !mgr.slots[id].enabled)
        return;
    // The thread picks the enabled slot at every pass: stopped before the
    // slot changes, not only once the last one is off.
    overlays_loop_stop();
    mgr.slots[id].enabled = 0;
    if (!first_enabled())
        set_active(0);
    else if (mgr.active)
        overlays_loop_start();
}

void overlays_hide_all(void)
{
    for (int i = 0; i < OVERLAY_COUNT; ++i)
        overlays_hide(i);
}

int overlays_set_location(int id, int location)
{
    if (!inited || !valid_id(id) || location < OVERLAY_UPPER_LEFT || location > OVERLAY_LOWER_RIGHT)
        return -1;
    overlay_slot_t &s = mgr.slots[id];
    if (s.location != location)
        with_plane_off([&] { s.location = location; });
    return 0;
}

int overlays_set_param(int id, int param)
{
    if (!inited || !valid_id(id))
        return -1;
    overlay_slot_t &s = mgr.slots[id];
    if (s.param != param)
        with_plane_off([&] {
            s.param = param;
            configure(s);
        });
    return 0;
}

int overlays_set_size(int id, int size)
{
    if (!inited || !valid_id(id))
        return -1;
    overlay_slot_t &s = mgr.slots[id];
    if (s.size == size)
        return 0;
    const int was = mgr.active;
    set_active(0);
    const int old = s.size;
    s.size = size;
    if (configure(s) != 0) {
        s.size = old;
        return -1;
    }
    if (was)
        set_active(1);
    return 0;
}

int overlays_set_intensity(int id, int intensity)
{
    if (!inited || !valid_id(id))
        return -1;
    overlay_slot_t &s = mgr.slots[id];
    if (s.intensity != intensity)
        with_thread_stopped([&] {
            s.intensity = intensity;
            configure_all();
        });
    return 0;
}

void overlays_set_flip(int hflip, int vflip)
{
    if (!inited || (hflip == mgr.hflip && vflip == mgr.vflip))
        return;
    with_plane_off([&] {
        mgr.hflip = hflip;
        mgr.vflip = vflip;
        configure_all();
    });
}

void overlays_set_markings(int on)
{
    if (!inited || on == mgr.markings)
        return;
    with_plane_off([&] {
        mgr.markings = on;
        configure_all();
    });
}

void overlays_update_video_size(void)
{
    if (!inited) {
        read_video_size();
        return;
    }
    with_plane_off([] {
        read_video_size();
        configure_all();
    });
}

void overlays_set_vectorscope_zoom(int on)
{
    if (inited)
        with_thread_stopped([&] { ycbcrvectorscope_set_zoom(on); });
}

void overlays_set_waveform_resolution(int resolution)
{
    if (inited)
        with_thread_stopped([&] { waveform_set_resolution(resolution); });
}

void overlays_set_waveform_style(int style)
{
    if (inited)
        with_thread_stopped([&] { waveform_set_style(style); });
}

int overlays_loop_start(void)
{
    if (worker.running())
        return 0;
    if (worker.start("overlays", overlays_loop, {SCHED_IDLE, sched_get_priority_max(SCHED_IDLE)}) != 0) {
        LOGMSG(LOG_err, "failed to create overlays thread\n\n");
        return -1;
    }
    if (int e = worker.scheduling_error())
        LOGMSG(LOG_err, "overlays: failed to set scheduling priority: [%d] %s\n", e, strerror(e));
    return 0;
}

void overlays_loop_stop(void)
{
    if (int err = worker.stop())
        LOGMSG(LOG_err, "overlays thread join failed: %s\n", strerror(err));
}
