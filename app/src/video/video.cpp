/*
 * Runs the video path. Framebuffer memory is cut into capture buffers handed to the capture
 * device, plus a few spare frames for drawn pictures, and a real-time thread shows one frame per
 * pass. Each pass takes a captured frame if one came, then chooses color bars, the no-signal
 * picture or the live frame. It pans the display to that frame and tells the overlays, and only
 * then gives the previously shown capture back to the driver. Changes from other threads stop the
 * thread, change the state and start it again, and shown_frame_lock keeps a still copy from racing
 * a pan.
 */
#include "app/video/video.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <vector>

#include "app/scopes/overlays.h"
#include "app/video/color_bars.h"
#include "app/video/nosync.h"
#include "app/video/slow_frames.h"
#include "app/video/timing_hist.h"
#include "app/video/videoin.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/worker.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/kt9_fb.h"

namespace
{

// The last kSpares frames are spares. With 10 frames, 0 to 6 are capture buffers and 7 to 9 are
// spares; the minimum of 6 leaves the three capture buffers videoin demands.
constexpr int kMaxFrames = 10;
constexpr int kMinFrames = 6;
constexpr int kSpares = 3;
// 16667 µs keeps passes without a captured frame to about 60 a second.
constexpr uint64_t kPaceUs = 16667;
constexpr uint32_t kFramerateWindowMs = 3000;

struct video_state {
    char input[129] = "";
    int standard = 0;
    int fd = -1;
    void *frames[kMaxFrames] = {};
    int count = 0;
    int first_spare = 0;
    // The capture buffer shown at the last pass, still out of the driver, or -1 when a drawn
    // picture was shown.
    int prev_capture = -1;
    // Capture buffers kept out of the driver while the scopes still read
    // them, one bit each: given back at the first pass after they let go.
    unsigned scope_held = 0;
    // The spare drawn into last; it cycles from first_spare to count - 1.
    int spare_cursor = 0;
    int width = 0, height = 0;
    int hflip = 0, vflip = 0;
    const nosync_image *image = nullptr;
    // Set while the no-signal picture is on screen, so nosync_reset runs only when the picture
    // comes back after something else was shown.
    int nosync_drawn = 0;
    std::vector<uint8_t> bars;
    int bars_on = 0;
    int bars_redraw = 0;
    int inited = 0;
};

video_state video;
std::atomic<int> forced_nosync{0};
// Starts at 1, so the frame rate log stays off until it is enabled.
std::atomic<int> framerate_off{1};

// The transfer thread. Running from its start until it is stopped and
// joined, also when it has ended by itself.
worker_thread xfer;
int enabled;
// Time of the last paced pass without a frame. It starts at zero, so the first such pass does not
// sleep.
uint64_t pace_us;

uint64_t now_us(clockid_t clock)
{
    struct timespec ts {
    };
    plat_clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

bool check_inited()
{
    if (!video.inited)
        LOGMSG(LOG_err, "video not initialized\n");
    return video.inited != 0;
}

int setup_frames()
{
    int size = 0, w = 0, h = 0, bpp = 0;
    auto *base = static_cast<uint8_t *>(kt9_fb_memory(FB_VIDEO_0, &size, &w, &h, &bpp));
    long frame_bytes = static_cast<long>(w) * h * bpp / 8;
    // The count is size / frame_bytes capped at kMaxFrames. It is 0 with no memory or no frame
    // size, which then fails the minimum check.
    int available = base && frame_bytes > 0 ? static_cast<int>(std::min<long>(size / frame_bytes, kMaxFrames)) : 0;
    if (available < kMinFrames) {
        LOGMSG(LOG_err, "video: require %d frames but only %d are available\n", kMinFrames, available);
        return -1;
    }
    for (int i = 0; i < available; ++i)
        video.frames[i] = base + static_cast<long>(i) * frame_bytes;
    video.count = available;
    video.first_spare = available - kSpares;
    video.spare_cursor = video.first_spare;
    video.width = w;
    video.height = h;
    return 0;
}

int video_open_input()
{
    unsigned flags = (video.vflip ? 2u : 0u) | (video.hflip ? 1u : 0u);
    // Only the first first_spare frames go to the capture device; the spares stay here.
    video.fd =
        videoin_open(video.input, video.width, video.height, video.standard, flags, video.frames, video.first_spare);
    if (video.fd < 0)
        return -1;
    // A freshly opened device owns every capture buffer, so nothing is held back any more.
    video.prev_capture = -1;
    video.scope_held = 0;
    return 0;
}

int next_spare()
{
    auto advance = [] {
        video.spare_cursor = video.spare_cursor + 1 >= video.count ? video.first_spare : video.spare_cursor + 1;
    };
    // It advances before returning, so the spare drawn last, possibly still on screen, is not
    // drawn over.
    advance();
    // The scopes read one frame at most: the spare after it is free.
    if (overlays_frame_in_use(video.spare_cursor))
        advance();
    return video.spare_cursor;
}

// Gives a capture buffer back to the driver, or keeps it out while the
// scopes read it (their pass is longer than a frame on the unit): the
// driver would write the next picture into it under them.
void requeue(int buffer)
{
    if (overlays_frame_in_use(buffer))
        video.scope_held |= 1u << buffer;
    else
        videoin_put_frame(video.fd, buffer);
}

void requeue_let_go()
{
    for (int i = 0; video.scope_held && i < video.first_spare; ++i)
        if ((video.scope_held & 1u << i) && !overlays_frame_in_use(i)) {
            video.scope_held &= ~(1u << i);
            videoin_put_frame(video.fd, i);
        }
}

struct loop_hists {
    timing_hist *camera = timing_hist_new("camera", 50, 20);
    timing_hist *pan = timing_hist_new("pan", 50, 20);
    timing_hist *overlay = timing_hist_new("overlay", 20, 20);
    timing_hist *hold = timing_hist_new("frame hold", 50, 20);
    ~loop_hists()
    {
        timing_hist_free(camera);
        timing_hist_free(pan);
        timing_hist_free(overlay);
        timing_hist_free(hold);
    }
    void print() const
    {
        timing_hist_print(camera);
        timing_hist_print(pan);
        timing_hist_print(overlay);
        timing_hist_print(hold);
    }
};

// Held while the shown frame is panned to or given back, and while it is
// copied.
std::mutex shown_frame_lock;

int vidxfer_loop()
{
    loop_hists hists;
    if (video.fd < 0)
        return -1;
    uint64_t loop_ref = now_us(CLOCK_MONOTONIC);
    slow_frames slow;
    uint32_t window_start = plat_monotonic_ms();
    unsigned window_frames = 0, window_min = 0xFFFFFFFFu, window_max = 0;
    unsigned passes = 0;
    // While set, the next live frame has no earlier live timestamp to measure against, so its gap
    // is skipped and the camera histogram starts over.
    int restart = 1;
    struct timeval prev_stamp {
    };

    while (!xfer.stopping()) {
        unsigned index = 0;
        struct timeval stamp {
        };
        const bool got = videoin_get_frame(video.fd, &index, nullptr, &stamp) == 0;
        if (!got) {
            uint64_t now = now_us(CLOCK_MONOTONIC);
            // Paces passes without a frame. For example, 5000 µs after the last paced pass it
            // sleeps the remaining 11667 µs.
            if (now - pace_us < kPaceUs) {
                struct timespec rest = {0, static_cast<long>((kPaceUs - (now - pace_us)) * 1000u)};
                plat_nanosleep(&rest);
            }
            pace_us = now_us(CLOCK_MONOTONIC);
        }

        int show;
        bool live = false;
        int64_t camera_us = 0;
        // Bars take precedence over the no-signal picture, which takes precedence over live video.
        if (video.bars_on) {
            if (video.bars_redraw) {
                imgconv_uyvy_flip(video.frames[next_spare()], video.bars.data(), video.width / 2, video.height,
                                  video.hflip, video.vflip);
                video.bars_redraw = 0;
            }
            // Without a redraw, the spare drawn last keeps being shown.
            show = video.spare_cursor;
            video.nosync_drawn = 0;
        } else if (videoin_is_nosync() || forced_nosync) {
            if (!video.nosync_drawn)
                nosync_reset();
            int spare = next_spare();
            nosync_draw_frame(video.frames[spare], spare - video.first_spare, video.width, video.height);
            video.nosync_drawn = 1;
            show = spare;
        } else if (!got) {
            // With no frame and nothing to draw, the pass is skipped without panning or timing.
            continue;
        } else {
            video.nosync_drawn = 0;
            show = static_cast<int>(index);
            live = true;
            if (restart) {
                timing_hist_reset(hists.camera);
                restart = 0;
            } else {
                camera_us = timeval_diff_us(&prev_stamp, &stamp);
            }
        }
        // A captured frame that is not shown goes straight back to the driver, and the next live
        // frame starts a new camera timing run.
        if (got && !live) {
            videoin_put_frame(video.fd, static_cast<int>(index));
            restart = 1;
        }
        if (got)
            prev_stamp = stamp;

        uint64_t t0 = now_us(CLOCK_MONOTONIC);
        uint64_t t1 = 0, t2 = 0;
        {
            // A copy of the shown frame (a still capture) finishes first.
            std::lock_guard<std::mutex> g(shown_frame_lock);
            // The pan comes before the previous capture is given back, so the driver never gets
            // the buffer still on screen.
            kt9_fb_frame_pan(FB_VIDEO_0, show);
            t1 = now_us(CLOCK_MONOTONIC);
            overlays_set_frame(show);
            t2 = now_us(CLOCK_MONOTONIC);

            requeue_let_go();
            if (video.prev_capture >= 0)
                requeue(video.prev_capture);
            // Only a live frame is held until the next pass; drawn spares never go to the driver.
            video.prev_capture = live ? show : -1;
        }

        if (videoin_frame_debug_get()) {
            // Wall-clock microseconds need 64 bits: `long` has 32 on the unit.
            if (got) {
                int64_t hold = static_cast<int64_t>(now_us(CLOCK_REALTIME)) -
                               (static_cast<int64_t>(stamp.tv_sec) * 1000000 + stamp.tv_usec);
                if (hold > 1000)
                    printf("frame hold time %d us\n", static_cast<int>(hold));
                // A pass without a frame holds nothing: it adds no zero.
                timing_hist_add(hists.hold, static_cast<int>(hold));
            }
            if (camera_us > 0)
                timing_hist_add(hists.camera, static_cast<int>(camera_us));
            timing_hist_add(hists.pan, static_cast<int>(t1 - t0));
            timing_hist_add(hists.overlay, static_cast<int>(t2 - t1));
            // Prints every 8192 passes, starting with the first.
            if ((passes & 0x1FFF) == 0)
                hists.print();
        }

        uint64_t now = now_us(CLOCK_MONOTONIC);
        // Measured from the end of the last pass, so the time includes the wait for a frame.
        auto loop_time = static_cast<unsigned>(now - loop_ref);
        window_min = std::min(window_min, loop_time);
        window_max = std::max(window_max, loop_time);
        ++passes;
        slow.pass(loop_time, plat_monotonic_ms());
        if (!framerate_off) {
            ++window_frames;
            uint32_t elapsed = plat_monotonic_ms() - window_start;
            // For example, 181 frames over 3010 ms log 181000 / 3010 = 60 fps.
            if (elapsed > kFramerateWindowMs) {
                LOGMSG(LOG_dbg, "video framerate: %ufps (min: %uus max: %uus / %uus)\n",
                       window_frames * 1000u / elapsed, window_min, window_max, window_max - window_min);
                window_frames = 0;
                window_min = 0xFFFFFFFFu;
                window_max = 0;
                window_start = plat_monotonic_ms();
            }
        }
        loop_ref = now;
    }
    return 0;
}

int vidxfer_thread_start()
{
    // Asks for the highest SCHED_FIFO priority. Failing to get it only warns, and the thread runs
    // anyway.
    if (xfer.start("vidxfer", [] { vidxfer_loop(); }, {SCHED_FIFO, sched_get_priority_max(SCHED_FIFO)}) != 0) {
        LOGMSG(LOG_err, "video: failed to create video xfer thread\n");
        return -1;
    }
    if (xfer.scheduling_error() != 0)
        LOGMSG(LOG_warn, "video: failed to set scheduling priority on xfer thread\n");
    return 0;
}

void vidxfer_start()
{
    if (!enabled) {
        LOGMSG(LOG_err, "video: not enabled\n");
        return;
    }
    if (xfer.running()) {
        LOGMSG(LOG_err, "video: already started\n");
        return;
    }
    vidxfer_thread_start();
}

void vidxfer_stop()
{
    if (!xfer.running()) {
        LOGMSG(LOG_err, "video: already stopped\n");
        return;
    }
    if (int err = xfer.stop())
        LOGMSG(LOG_err, "video: xfer thread join failed: %s\n", strerror(err));
}

// Stops the thread for a change when it runs; true when it has to be
// started again afterwards.
bool pause_thread()
{
    // When the thread is not running, nothing is stopped and no error is logged.
    if (!xfer.running())
        return false;
    vidxfer_stop();
    return true;
}

} // namespace

void video_standard_size(rect_size_t *size, int standard)
{
    if (!size)
        return;
    switch (standard) {
    // Standard 2 gives 1024x768, and 1, 3 and 4 give 1280x720. Any other value, 0 included, gives
    // 1280x800.
    case 2: *size = {1024, 768}; break;
    case 1:
    case 3:
    case 4: *size = {1280, 720}; break;
    default: *size = {1280, 800}; break;
    }
}

int video_init(const char *input, int standard)
{
    if (video.inited) {
        LOGMSG(LOG_warn, "video: already initialized\n");
        return 0;
    }
    if (setup_frames() != 0)
        return -1;
    video.inited = 1;
    overlays_update_video_size();
    // An input name longer than 128 characters is cut.
    snprintf(video.input, sizeof(video.input), "%s", input ? input : "");
    video.standard = standard;
    if (video_open_input() != 0)
        return -1;
    nosync_init();
    return 0;
}

void video_enable(int on)
{
    if (!check_inited())
        return;
    if (on) {
        // enabled is raised before the start, which checks it; when turning off, the thread is
        // stopped first.
        enabled = on;
        vidxfer_start();
    } else {
        vidxfer_stop();
        enabled = 0;
    }
}

void video_set_nosync_image(const struct nosync_image *image)
{
    if (!check_inited())
        return;
    // The thread may be drawing the old picture: the change waits for it.
    video.image = image;
    // NULL only forgets the record: the picture loaded last stays shown.
    if (!image)
        return;
    bool resume = pause_thread();
    nosync_set_image(image->path, image->width, image->height, video.hflip, video.vflip);
    if (resume)
        vidxfer_start();
}

void video_force_nosync(int on) { forced_nosync = on; }

int video_nosync_forced(void) { return forced_nosync; }

int video_color_bars_enable(int on)
{
    if (!check_inited())
        return -1;
    vidxfer_stop();
    if (on) {
        // Swapping with an empty vector releases the old buffer before the new one is sized.
        std::vector<uint8_t>().swap(video.bars);
        // UYVY uses two bytes per pixel, so 1280x720 takes 1843200 bytes.
        video.bars.resize(static_cast<size_t>(video.width) * static_cast<size_t>(video.height) * 2);
        color_bars_draw(video.bars.data(), video.width, video.height, video.width);
        video.bars_redraw = 1;
        video.bars_on = 1;
    } else {
        video.bars_on = 0;
    }
    vidxfer_start();
    return 0;
}

int video_image_flip(int hflip, int vflip)
{
    if (!check_inited())
        return -1;
    vidxfer_stop();
    // Reopening gives every buffer back to the driver at once.
    overlays_drop_frames();
    videoin_close(video.fd);
    video.fd = -1;
    // The flips are stored before reopening because video_open_input reads them.
    video.hflip = hflip;
    video.vflip = vflip;
    if (video_open_input() != 0) {
        LOGMSG(LOG_err, "video: unable to reopen capture after image flip\n");
        return -1;
    }
    video.prev_capture = -1;
    // The bars and the no-signal picture are drawn again with the new flips.
    video.bars_redraw = 1;
    if (video.image)
        nosync_set_image(video.image->path, video.image->width, video.image->height, hflip, vflip);
    vidxfer_start();
    return 0;
}

int video_copy_shown_frame(void *out, unsigned size, int *width, int *height, int *bpp)
{
    std::lock_guard<std::mutex> g(shown_frame_lock);
    int w = 0, h = 0, b = 0;
    const void *frame = kt9_fb_current_frame(FB_VIDEO_0, &w, &h, &b);
    // For example, 1280x720 at 16 bpp needs 1843200 bytes. A smaller size, an empty frame or a
    // null out gives -1 and copies nothing.
    const unsigned need = static_cast<unsigned>(w) * static_cast<unsigned>(h) * static_cast<unsigned>(b) / 8;
    if (!frame || !out || need == 0 || need > size)
        return -1;
    memcpy(out, frame, need);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bpp)
        *bpp = b;
    return 0;
}

void video_framerate_log_enable(int value) { framerate_off = value == 0 ? 1 : 0; }

int video_uninit(void)
{
    if (!check_inited())
        return 0;
    // pause_thread is used rather than vidxfer_stop, so an already stopped thread logs no error.
    pause_thread();
    overlays_drop_frames();
    nosync_free();
    videoin_close(video.fd);
    // A later init starts afresh: no bars, no flips, no no-signal picture.
    video = video_state{};
    // enabled lives outside video_state and is cleared on its own.
    enabled = 0;
    return 0;
}
