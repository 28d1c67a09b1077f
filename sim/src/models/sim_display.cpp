#include "sim/models/sim_display.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <linux/kd.h>
#include <linux/tiocl.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"
#include "sim/sim_control.h"
#include "sim/sim_dma.h"
#include "sim/sim_platform.h"

namespace
{

constexpr int kPanelW = 1280;
constexpr int kPanelH = 800;

// The MSP430's status register and its panel-type bits.
constexpr uint8_t kRecstatus = 0x70;
constexpr uint8_t kPanelSb = 0x20;
constexpr uint8_t kPanelHb = 0x40;

// Memory of each node: the largest set-up the display driver allows
// (the picture window keeps six 1280 x 800 frames, the scope window three,
// the OSD two, the attribute plane two at 4 bits per pixel).
constexpr size_t kCapacity[sim_display::kPlanes] = {
    2u * kPanelW * kPanelH * 2,
    6u * kPanelW *kPanelH * 2,
    2u * kPanelW *kPanelH / 2,
    3u * kPanelW *kPanelH * 2,
};

size_t page_round(size_t n)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

// The driver's memory of a plane: `capacity` bytes in huge pages where the
// host gives them. The program fills most of each plane at start (black
// video, the blend levels); a page fault per 4 KiB made that the dearest
// part of a start on this machine, where the unit's memory is one
// contiguous block. Zeroed, as fresh memory is; *mapped gets the length to
// unmap.
uint8_t *device_memory(size_t capacity, size_t *mapped)
{
    constexpr size_t kHuge = 2u << 20;
    const size_t length = (capacity + kHuge - 1) / kHuge * kHuge;
    // A huge page must start on its own alignment: map one more and trim.
    void *m =
        ::mmap(nullptr, length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    auto *raw = static_cast<uint8_t *>(m);
    uint8_t *start = raw + (kHuge - reinterpret_cast<uintptr_t>(raw) % kHuge) % kHuge;
    if (start > raw)
        ::munmap(raw, static_cast<size_t>(start - raw));
    if (const size_t tail = static_cast<size_t>(raw + length + kHuge - (start + length)); tail > 0)
        ::munmap(start + length, tail);
    // Only a hint: without huge pages the memory works as well.
    ::madvise(start, length, MADV_HUGEPAGE);
    *mapped = length;
    return start;
}

bool is_video(int number) { return number == 1 || number == 3; }

uint32_t plane_bpp(int number) { return number == 2 ? 4 : 16; }

struct fb_var_screeninfo initial_var(int number)
{
    struct fb_var_screeninfo v {
    };
    v.xres = v.xres_virtual = kPanelW;
    v.yres = v.yres_virtual = number == 1 || number == 3 ? 720 : kPanelH;
    v.bits_per_pixel = plane_bpp(number);
    v.nonstd = number == 0 ? 0 : 1;
    if (number == 0) {
        v.red = {11, 5, 0};
        v.green = {5, 6, 0};
        v.blue = {0, 5, 0};
    }
    return v;
}

} // namespace

struct sim_display::impl {
    struct plane {
        int number = 0;
        uint8_t *mem = nullptr;
        size_t capacity = 0;
        size_t mapped = 0; // the mapping's length: capacity in whole huge pages
        struct fb_var_screeninfo var {
        };
        uint32_t x = 0, y = 0, zoom_h = 0, zoom_v = 0, h_expand = 0, v_expand = 0;
        struct vpbe_bitmap_config_params bitmap {
        };
        bool blanked = false;
        int open_files = 0;
        int mappings = 0;
        int open_fault = 0, mmap_fault = 0;
        std::map<unsigned long, int> faults;
        std::map<unsigned long, int> fault_after; // successes before a fault
        std::vector<unsigned long> requests;
        bool pans_held = false;
        int pans_waiting = 0;
    };

    sim_platform &sim;
    mutable std::mutex lock;
    std::condition_variable pans_released;
    plane planes[kPlanes];
    uint64_t vsyncs = 0;

    // Presentation, by the thread that waits for the OSD's vertical sync
    // (the program's main thread) and, at the end, the destructor.
    std::mutex present_lock;
    bool window = false;
    bool sdl_started = false;
    SDL_Surface *screen = nullptr;
    std::string exit_png;
    uint64_t presented = 0;
    // Frames shown with a change of the OSD, and when the last one was
    // (the host's monotonic clock): how quickly the window answers.
    uint64_t osd_presented = 0;
    uint64_t osd_presented_ns = 0;
    bool window_fresh = true; // the window shows nothing of the panel yet
    bool shown_late = false;  // the last composition came after its sync
    // The mount seen last; the destructor cannot ask the MSP430, which may
    // already be gone.
    std::atomic<bool> last_inverted{false};

    // The panel thread: at each vertical sync the program asks for, it
    // reads the planes (the program waits for that, so the panel shows what
    // it drew), then composes what changed while the program goes on. Its
    // composer and frame are handed back to the presenting thread when it
    // has finished a request: `composed` reaches `requests`.
    std::mutex panel_lock;
    std::condition_variable panel_changed;
    std::thread panel_thread;
    bool panel_stop = false;
    uint64_t requests = 0, taken = 0, composed = 0;
    bool compose_wanted = false;
    bool compose_turned = false;
    sim_panel_composer panel{kPanelW, kPanelH};
    bool panel_turned = false; // how `panel` composed last (the panel thread's)
    // Lines composed and not yet shown in the window: [first, end), and
    // whether the OSD changed among them.
    int unshown_first = kPanelH, unshown_end = 0;
    bool unshown_osd = false;

    // Screenshots (the control thread, tests) compose on their own.
    std::mutex shot_lock;
    sim_panel_composer shots{kPanelW, kPanelH};

    explicit impl(sim_platform &s) : sim(s)
    {
        for (int n = 0; n < kPlanes; ++n) {
            planes[n].number = n;
            planes[n].capacity = page_round(kCapacity[n]);
            planes[n].var = initial_var(n);
        }
    }

    ~impl()
    {
        stop_panel_thread();
        for (plane &p : planes)
            if (p.mem)
                ::munmap(p.mem, p.mapped);
    }

    uint8_t *memory_locked(plane &p)
    {
        if (!p.mem)
            p.mem = device_memory(p.capacity, &p.mapped);
        return p.mem;
    }

    int check_var(const plane &p, const struct fb_var_screeninfo &v) const
    {
        if (v.bits_per_pixel != plane_bpp(p.number))
            return -EINVAL;
        if (v.xres == 0 || v.yres == 0 || v.xres > kPanelW || v.yres > kPanelH || v.xres > v.xres_virtual ||
            v.yres > v.yres_virtual || (v.xres & 1) != 0)
            return -EINVAL;
        if (v.xoffset + v.xres > v.xres_virtual || v.yoffset + v.yres > v.yres_virtual)
            return -EINVAL;
        uint64_t bytes = static_cast<uint64_t>(v.xres_virtual) * v.yres_virtual * v.bits_per_pixel / 8;
        if (bytes > p.capacity)
            return -ENOMEM;
        return 0;
    }

    // Everything but the vertical sync wait, under the lock.
    int ioctl_locked(plane &p, unsigned long request, void *arg)
    {
        p.requests.push_back(request);
        if (auto it = p.faults.find(request); it != p.faults.end() && it->second) {
            if (auto after = p.fault_after.find(request); after != p.fault_after.end() && after->second > 0)
                --after->second;
            else
                return -it->second;
        }
        const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
        switch (request) {
        case FBIOGET_VSCREENINFO: *static_cast<struct fb_var_screeninfo *>(arg) = p.var; return 0;
        case FBIOPUT_VSCREENINFO: {
            auto *v = static_cast<struct fb_var_screeninfo *>(arg);
            if (int rc = check_var(p, *v); rc < 0)
                return rc;
            struct fb_var_screeninfo keep = p.var;
            p.var = *v;
            // The driver keeps its own pixel layout.
            p.var.red = keep.red;
            p.var.green = keep.green;
            p.var.blue = keep.blue;
            p.var.transp = keep.transp;
            *v = p.var;
            return 0;
        }
        case FBIOGET_FSCREENINFO: {
            auto *f = static_cast<struct fb_fix_screeninfo *>(arg);
            *f = {};
            snprintf(f->id, sizeof(f->id), "%s", is_video(p.number) ? "dm_vid_fb" : "dm_osd_fb");
            f->smem_len = static_cast<uint32_t>(p.capacity);
            f->type = FB_TYPE_PACKED_PIXELS;
            f->visual = p.number == 0 ? FB_VISUAL_TRUECOLOR : FB_VISUAL_PSEUDOCOLOR;
            f->line_length = p.var.xres_virtual * p.var.bits_per_pixel / 8;
            f->ypanstep = 1;
            return 0;
        }
        case FBIOPAN_DISPLAY: {
            auto *v = static_cast<struct fb_var_screeninfo *>(arg);
            if (v->xoffset + p.var.xres > p.var.xres_virtual || v->yoffset + p.var.yres > p.var.yres_virtual)
                return -EINVAL;
            p.var.xoffset = v->xoffset;
            p.var.yoffset = v->yoffset;
            return 0;
        }
        case FBIOBLANK:
            if (value > FB_BLANK_POWERDOWN)
                return -EINVAL;
            p.blanked = value != FB_BLANK_UNBLANK;
            return 0;
        case FBIO_SETPOSX:
            if (value > kPanelW)
                return -EINVAL;
            p.x = value;
            return 0;
        case FBIO_SETPOSY:
            if (value > kPanelH)
                return -EINVAL;
            p.y = value;
            return 0;
        case FBIO_SETZOOM: {
            auto *z = static_cast<struct zoom_params *>(arg);
            if (z->zoom_h > 2 || z->zoom_v > 2)
                return -EINVAL;
            p.zoom_h = z->zoom_h;
            p.zoom_v = z->zoom_v;
            return 0;
        }
        case FBIO_SET_VIDEO_CONFIG_PARAMS: {
            if (!is_video(p.number))
                return -EINVAL;
            auto *c = static_cast<struct vpbe_video_config_params *>(arg);
            if (c->exp_info.horizontal > H_EXP_3_OVER_2 || c->exp_info.vertical > V_EXP_6_OVER_5)
                return -EINVAL;
            p.h_expand = c->exp_info.horizontal;
            p.v_expand = c->exp_info.vertical;
            return 0;
        }
        case FBIO_GET_BITMAP_CONFIG_PARAMS:
            if (is_video(p.number))
                return -EINVAL;
            *static_cast<struct vpbe_bitmap_config_params *>(arg) = p.bitmap;
            return 0;
        case FBIO_SET_BITMAP_CONFIG_PARAMS:
            if (is_video(p.number))
                return -EINVAL;
            p.bitmap = *static_cast<struct vpbe_bitmap_config_params *>(arg);
            return 0;
        default: return -ENOTTY;
        }
    }

    // The planes as the display controller reads them now, over the
    // program's memory, and the FPGA's screen path they pass to the panel.
    sim_panel_planes planes_now()
    {
        sim_panel_planes out;
        if (auto fpga = sim_fpga_get(sim))
            out.screen = fpga->screen();
        std::lock_guard<std::mutex> g(lock);
        for (plane &p : planes) {
            sim_panel_plane &v = out.fb[p.number];
            v.mem = p.mem;
            v.capacity = p.capacity;
            v.var = p.var;
            v.x = static_cast<int>(p.x);
            v.y = static_cast<int>(p.y);
            v.zoom_h = p.zoom_h;
            v.zoom_v = p.zoom_v;
            v.v_expand = p.v_expand == V_EXP_6_OVER_5;
            v.blanked = p.blanked;
        }
        return out;
    }

    // Reads the planes into `composer` as the scan-out does, whole frames
    // against the camera's transfers; whether the panel changed.
    bool take(sim_panel_composer &composer)
    {
        const sim_panel_planes planes = planes_now();
        std::lock_guard<std::mutex> d(sim_dma_lock());
        return composer.take(planes);
    }

    // The panel now, as sent or (`turned`) as seen on a panel hanging
    // upside down.
    std::vector<uint32_t> compose(bool turned = false)
    {
        std::lock_guard<std::mutex> g(shot_lock);
        take(shots);
        shots.compose(turned);
        return shots.frame();
    }

    bool mounted_inverted()
    {
        auto chip = sim_msp430_get(sim);
        // The panel type as the unit reads it: SB (bit 5), else HB (bit 6).
        const bool inverted = chip && (chip->reg(kRecstatus) & (kPanelSb | kPanelHb)) != 0;
        last_inverted = inverted;
        return inverted;
    }

    std::vector<uint32_t> view() { return compose(mounted_inverted()); }

    void panel_loop()
    {
        std::unique_lock<std::mutex> g(panel_lock);
        for (;;) {
            panel_changed.wait(g, [&] { return panel_stop || taken < requests; });
            if (panel_stop)
                return;
            const uint64_t request = requests;
            const bool compose_too = compose_wanted, turned = compose_turned;
            g.unlock();
            const bool changed = take(panel);
            g.lock();
            taken = request;
            panel_changed.notify_all();
            if (compose_too && (changed || turned != panel_turned)) {
                g.unlock();
                panel.compose(turned);
                panel_turned = turned;
                g.lock();
                if (panel.changed_end() > panel.changed_first()) {
                    unshown_first = std::min(unshown_first, panel.changed_first());
                    unshown_end = std::max(unshown_end, panel.changed_end());
                    unshown_osd |= panel.osd_changed();
                }
            }
            composed = request;
            panel_changed.notify_all();
        }
    }

    void stop_panel_thread()
    {
        {
            std::lock_guard<std::mutex> g(panel_lock);
            panel_stop = true;
            panel_changed.notify_all();
        }
        if (panel_thread.joinable())
            panel_thread.join();
    }

    // Copies the lines [first, end) of `frame` into the window and shows
    // them.
    void show(const std::vector<uint32_t> &frame, int first, int end, bool osd)
    {
        if (!sdl_started) {
            sdl_started = true;
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return;
            SDL_WM_SetCaption("KT9 simulated panel", nullptr);
            screen = SDL_SetVideoMode(kPanelW, kPanelH, 32, SDL_SWSURFACE);
        }
        // The program may have closed SDL, and the window with it.
        if (!screen || !SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetVideoSurface() != screen || SDL_LockSurface(screen) != 0)
            return;
        // The usual window surface is 0x00RRGGBB already: lines are copied.
        const SDL_PixelFormat *f = screen->format;
        const bool same_layout =
            f->BytesPerPixel == 4 && f->Rmask == 0xff0000 && f->Gmask == 0xff00 && f->Bmask == 0xff;
        for (int y = first; y < end; ++y) {
            auto *row = static_cast<uint8_t *>(screen->pixels) + static_cast<size_t>(y) * screen->pitch;
            const uint32_t *src = &frame[static_cast<size_t>(y) * kPanelW];
            if (same_layout) {
                std::memcpy(row, src, static_cast<size_t>(kPanelW) * 4);
                continue;
            }
            for (int x = 0; x < kPanelW; ++x) {
                uint32_t c = src[x];
                uint32_t px = SDL_MapRGB(screen->format, static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                         static_cast<uint8_t>(c));
                std::memcpy(row + static_cast<size_t>(x) * 4, &px, 4);
            }
        }
        SDL_UnlockSurface(screen);
        SDL_UpdateRect(screen, 0, first, kPanelW, static_cast<Uint32>(end - first));
        ++presented;
        if (osd) {
            ++osd_presented;
            osd_presented_ns = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                         std::chrono::steady_clock::now().time_since_epoch())
                                                         .count());
        }
    }

    // When the program asks for the OSD's next vertical sync (at `next` on
    // the simulated clock) it has drawn its frame: the panel takes it now
    // and the window shows it as soon as it is composed, a frame earlier
    // than at the sync itself. On real time the wait for the composition
    // ends at the sync, so a slow one does not hold the program up; what it
    // composed late is shown at the next request, which waits for its own
    // composition however long it takes.
    void frame_drawn(uint64_t next)
    {
        std::lock_guard<std::mutex> p(present_lock);
        if (!window && exit_png.empty())
            return;
        const bool inverted = mounted_inverted();
        std::unique_lock<std::mutex> g(panel_lock);
        if (!panel_thread.joinable()) {
            panel_stop = false;
            panel_thread = std::thread(&impl::panel_loop, this);
        }
        const uint64_t mine = ++requests;
        compose_wanted = window;
        compose_turned = inverted;
        panel_changed.notify_all();
        panel_changed.wait(g, [&] { return taken >= mine; });
        if (!window)
            return;
        auto done = [&] { return composed >= mine; };
        sim_clock &clock = sim.clock();
        if (clock.get_mode() == sim_clock::mode::real && !shown_late) {
            const uint64_t now = clock.now_ns();
            panel_changed.wait_for(g, std::chrono::nanoseconds(next > now ? next - now : 0), done);
        } else {
            panel_changed.wait(g, done);
        }
        // A machine too busy to compose within a frame still sees every
        // other one.
        shown_late = !done();
        if (shown_late)
            return;
        int first = unshown_first, end = unshown_end;
        if (window_fresh) {
            first = 0;
            end = kPanelH;
        }
        const bool osd = unshown_osd;
        unshown_first = kPanelH;
        unshown_end = 0;
        unshown_osd = false;
        g.unlock();
        // The panel thread is idle until the next request, which only this
        // thread makes: its frame is read here without its lock.
        if (first < end) {
            show(panel.frame(), first, end, osd);
            window_fresh = false;
        }
    }

    // The exit picture: the panel as last taken at a vertical sync, or as
    // the memory holds it when the program never waited for one.
    std::vector<uint32_t> last_view()
    {
        stop_panel_thread();
        if (requests == 0)
            return compose(last_inverted);
        panel.compose(last_inverted);
        return panel.frame();
    }

    // Until the next frame of the panel on the simulated clock.
    uint64_t next_vsync() const
    {
        const uint64_t now = sim.clock().now_ns();
        return (now / kFramePeriodNs + 1) * kFramePeriodNs;
    }

    void wait_vsync(uint64_t next)
    {
        sim_clock &clock = sim.clock();
        const uint64_t now = clock.now_ns();
        if (next > now)
            clock.sleep_ns(next - now);
        std::lock_guard<std::mutex> g(lock);
        ++vsyncs;
    }
};

namespace
{

class fb_file final : public sim_open_file
{
public:
    fb_file(std::shared_ptr<sim_display> display, int number) : display_(std::move(display)), number_(number) {}
    ~fb_file() override
    {
        auto &s = display_->state();
        std::lock_guard<std::mutex> g(s.lock);
        --s.planes[number_].open_files;
    }

    int ioctl(unsigned long request, void *arg) override
    {
        auto &s = display_->state();
        if (request == FBIO_WAITFORVSYNC) {
            {
                std::lock_guard<std::mutex> g(s.lock);
                auto &p = s.planes[number_];
                p.requests.push_back(request);
                if (auto it = p.faults.find(request); it != p.faults.end() && it->second)
                    return -it->second;
                if (!arg || *static_cast<uint32_t *>(arg) != 0)
                    return -ENODEV;
            }
            const uint64_t next = s.next_vsync();
            if (number_ == 0)
                s.frame_drawn(next);
            s.wait_vsync(next);
            return 0;
        }
        std::unique_lock<std::mutex> g(s.lock);
        auto &p = s.planes[number_];
        if (request == FBIOPAN_DISPLAY && p.pans_held) {
            ++p.pans_waiting;
            s.pans_released.wait(g, [&] { return !p.pans_held; });
            --p.pans_waiting;
        }
        return s.ioctl_locked(p, request, arg);
    }

    int mmap(size_t len, int, int flags, off_t offset, void **addr) override
    {
        auto &s = display_->state();
        std::lock_guard<std::mutex> g(s.lock);
        auto &p = s.planes[number_];
        if (p.mmap_fault)
            return -p.mmap_fault;
        if (!(flags & MAP_SHARED) || offset < 0 || len == 0 || static_cast<size_t>(offset) + len > p.capacity)
            return -EINVAL;
        uint8_t *mem = s.memory_locked(p);
        if (!mem)
            return -ENOMEM;
        ++p.mappings;
        *addr = mem + offset;
        return 0;
    }

    int munmap(void *, size_t) override
    {
        auto &s = display_->state();
        std::lock_guard<std::mutex> g(s.lock);
        --s.planes[number_].mappings;
        return 0;
    }

private:
    std::shared_ptr<sim_display> display_;
    int number_;
};

class fb_device final : public sim_device
{
public:
    fb_device(std::shared_ptr<sim_display> display, int number) : display_(std::move(display)), number_(number) {}
    std::unique_ptr<sim_open_file> open(int, int *err) override
    {
        auto &s = display_->state();
        std::lock_guard<std::mutex> g(s.lock);
        auto &p = s.planes[number_];
        if (p.open_fault) {
            *err = p.open_fault;
            return nullptr;
        }
        ++p.open_files;
        return std::make_unique<fb_file>(display_, number_);
    }
    const std::shared_ptr<sim_display> &display() const { return display_; }

private:
    std::shared_ptr<sim_display> display_;
    int number_;
};

} // namespace

sim_display::sim_display(sim_platform &sim) : impl_(std::make_unique<impl>(sim)) {}

sim_display::~sim_display()
{
    std::lock_guard<std::mutex> g(impl_->present_lock);
    if (!impl_->exit_png.empty()) {
        const std::vector<uint32_t> last = impl_->last_view();
        std::string error;
        if (sim_panel_write_png(impl_->exit_png, last.data(), panel_w_, panel_h_, &error) != 0)
            fprintf(stderr, "simulator: panel: %s\n", error.c_str());
    }
}

sim_display::plane_state sim_display::plane(int number) const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    const auto &p = impl_->planes[number];
    plane_state s;
    s.var = p.var;
    s.x = p.x;
    s.y = p.y;
    s.zoom_h = p.zoom_h;
    s.zoom_v = p.zoom_v;
    s.h_expand = p.h_expand;
    s.v_expand = p.v_expand;
    s.bitmap = p.bitmap;
    s.blanked = p.blanked;
    s.open_files = p.open_files;
    s.mappings = p.mappings;
    return s;
}

uint8_t *sim_display::memory(int number)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->memory_locked(impl_->planes[number]);
}

size_t sim_display::capacity(int number) const { return impl_->planes[number].capacity; }

void sim_display::fail_open(int number, int err)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->planes[number].open_fault = err;
}

void sim_display::fail_mmap(int number, int err)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->planes[number].mmap_fault = err;
}

void sim_display::fail_request(int number, unsigned long request, int err)
{
    fail_request_after(number, request, 0, err);
}

void sim_display::fail_request_after(int number, unsigned long request, int successes, int err)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->planes[number].faults[request] = err;
    impl_->planes[number].fault_after[request] = successes;
}

void sim_display::hold_pans(int number, bool on)
{
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        impl_->planes[number].pans_held = on;
    }
    impl_->pans_released.notify_all();
}

int sim_display::pans_waiting(int number) const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->planes[number].pans_waiting;
}

std::vector<unsigned long> sim_display::requests(int number) const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->planes[number].requests;
}

int sim_display::request_count(int number, unsigned long request) const
{
    auto r = requests(number);
    return static_cast<int>(std::count(r.begin(), r.end(), request));
}

void sim_display::clear_requests()
{
    std::lock_guard<std::mutex> g(impl_->lock);
    for (auto &p : impl_->planes)
        p.requests.clear();
}

uint64_t sim_display::vsyncs() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->vsyncs;
}

std::vector<uint32_t> sim_display::compose() { return impl_->compose(); }

std::vector<uint32_t> sim_display::view() { return impl_->view(); }

bool sim_display::mounted_inverted() { return impl_->mounted_inverted(); }

int sim_display::screenshot(const std::string &host_path, std::string *error, bool raster)
{
    std::vector<uint32_t> frame = raster ? compose() : view();
    return sim_panel_write_png(host_path, frame.data(), panel_w_, panel_h_, error);
}

void sim_display::set_window(bool on)
{
    std::lock_guard<std::mutex> g(impl_->present_lock);
    impl_->window = on;
}

uint64_t sim_display::presented() const
{
    std::lock_guard<std::mutex> g(impl_->present_lock);
    return impl_->presented;
}

sim_display::window_record sim_display::window_shown() const
{
    std::lock_guard<std::mutex> g(impl_->present_lock);
    return {impl_->presented, impl_->osd_presented, impl_->osd_presented_ns};
}

void sim_display::set_exit_screenshot(const std::string &host_path)
{
    std::lock_guard<std::mutex> g(impl_->present_lock);
    impl_->exit_png = host_path;
}

// ---- the console ----

struct sim_tty_device::state {
    mutable std::mutex lock;
    std::vector<int> modes;
    int mode = KD_TEXT;
    int unblanks = 0;
    int open_fault = 0;
    std::map<unsigned long, int> faults;
};

namespace
{

class tty_file final : public sim_open_file
{
public:
    explicit tty_file(std::shared_ptr<sim_tty_device::state> s) : s_(std::move(s)) {}
    int ioctl(unsigned long request, void *arg) override
    {
        std::lock_guard<std::mutex> g(s_->lock);
        if (auto it = s_->faults.find(request); it != s_->faults.end() && it->second)
            return -it->second;
        switch (request) {
        case KDSETMODE: {
            auto mode = static_cast<int>(reinterpret_cast<uintptr_t>(arg));
            if (mode != KD_TEXT && mode != KD_GRAPHICS)
                return -EINVAL;
            s_->mode = mode;
            s_->modes.push_back(mode);
            return 0;
        }
        case KDGETMODE: *static_cast<int *>(arg) = s_->mode; return 0;
        case TIOCLINUX:
            if (*static_cast<char *>(arg) != TIOCL_UNBLANKSCREEN)
                return -EINVAL;
            ++s_->unblanks;
            return 0;
        default: return -ENOTTY;
        }
    }

private:
    std::shared_ptr<sim_tty_device::state> s_;
};

} // namespace

sim_tty_device::sim_tty_device() : state_(std::make_shared<state>()) {}
sim_tty_device::~sim_tty_device() = default;

std::unique_ptr<sim_open_file> sim_tty_device::open(int, int *err)
{
    std::lock_guard<std::mutex> g(state_->lock);
    if (state_->open_fault) {
        *err = state_->open_fault;
        return nullptr;
    }
    return std::make_unique<tty_file>(state_);
}

int sim_tty_device::kd_mode() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->mode;
}

std::vector<int> sim_tty_device::kd_modes() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->modes;
}

int sim_tty_device::unblanks() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->unblanks;
}

void sim_tty_device::fail_open(int err)
{
    std::lock_guard<std::mutex> g(state_->lock);
    state_->open_fault = err;
}

void sim_tty_device::fail_request(unsigned long request, int err)
{
    std::lock_guard<std::mutex> g(state_->lock);
    state_->faults[request] = err;
}

// ---- installation and control commands ----

namespace
{

std::string take_screenshot(sim_platform &sim, const std::vector<std::string> &args, const char *name, bool raster)
{
    auto display = sim_display_of(sim);
    if (!display)
        return "error: no display\n";
    if (args.size() != 1)
        return std::string("error: usage: ") + name + " <file.png>\n";
    std::string host = sim.host_of(args[0].c_str());
    std::string error;
    if (display->screenshot(host, &error, raster) != 0)
        return "error: " + error + "\n";
    return "ok " + sim.unit_path(args[0].c_str()) + "\n";
}

std::string screenshot_command(sim_platform &sim, const std::vector<std::string> &args)
{
    return take_screenshot(sim, args, "screenshot", false);
}

std::string raster_command(sim_platform &sim, const std::vector<std::string> &args)
{
    return take_screenshot(sim, args, "screenshot-raster", true);
}

std::string exit_screenshot_command(sim_platform &sim, const std::vector<std::string> &args)
{
    auto display = sim_display_of(sim);
    if (!display)
        return "error: no display\n";
    if (args.size() != 1)
        return "error: usage: screenshot-at-exit <file.png>\n";
    std::string host = sim.host_of(args[0].c_str()), error;
    if (!sim_panel_png_target_ok(host, &error))
        return "error: " + error + "\n";
    display->set_exit_screenshot(host);
    return "ok " + sim.unit_path(args[0].c_str()) + "\n";
}

std::string panel_command(sim_platform &sim, const std::vector<std::string> &)
{
    auto display = sim_display_of(sim);
    if (!display)
        return "error: no display\n";
    std::string out;
    for (int n = 0; n < sim_display::kPlanes; ++n) {
        auto p = display->plane(n);
        char line[256];
        snprintf(line, sizeof(line), "fb%d: %ux%u virt %ux%u bpp %u yoffset %u at %u,%u zoom %u,%u vexp %u %s\n", n,
                 p.var.xres, p.var.yres, p.var.xres_virtual, p.var.yres_virtual, p.var.bits_per_pixel, p.var.yoffset,
                 p.x, p.y, p.zoom_h, p.zoom_v, p.v_expand, p.blanked ? "blanked" : "shown");
        out += line;
    }
    if (auto tty = sim_tty_of(sim))
        out += std::string("tty0: ") + (tty->kd_mode() == KD_GRAPHICS ? "graphics" : "text") + "\n";
    out += "vsyncs: " + std::to_string(display->vsyncs()) + "\n";
    const sim_display::window_record shown = display->window_shown();
    out += "window: " + std::to_string(shown.frames) + " frames shown, " + std::to_string(shown.osd_frames) +
           " with a change of the OSD, the last at " + std::to_string(shown.osd_at_ns) + " ns\n";
    return out;
}

} // namespace

void sim_display_install(sim_platform &sim)
{
    auto display = std::make_shared<sim_display>(sim);
    for (int n = 0; n < sim_display::kPlanes; ++n)
        sim.add_device("/dev/fb" + std::to_string(n), std::make_shared<fb_device>(display, n));
    sim.add_device("/dev/tty0", std::make_shared<sim_tty_device>());
    static std::once_flag once;
    std::call_once(once, [] {
        sim_control_add_command("screenshot",
                                "<file.png>: the panel's picture as a person in front of it sees it, as a PNG "
                                "under the root (SB and HB panels are mounted upside down: their frame turned)",
                                screenshot_command);
        sim_control_add_command("screenshot-raster",
                                "<file.png>: the frame as the display controller sends it to the panel, before "
                                "the panel's mount turns it, as a PNG under the root",
                                raster_command);
        sim_control_add_command("screenshot-at-exit", "<file.png>: the panel's last picture when the program ends",
                                exit_screenshot_command);
        sim_control_add_command("panel", "state of the display planes and the console", panel_command);
    });
}

std::shared_ptr<sim_display> sim_display_of(sim_platform &sim)
{
    auto dev = std::dynamic_pointer_cast<fb_device>(sim.find_device("/dev/fb0"));
    return dev ? dev->display() : nullptr;
}

std::shared_ptr<sim_tty_device> sim_tty_of(sim_platform &sim)
{
    return std::dynamic_pointer_cast<sim_tty_device>(sim.find_device("/dev/tty0"));
}
