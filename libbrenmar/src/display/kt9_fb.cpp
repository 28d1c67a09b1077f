/*
 * Drives the four display planes (OSD, blend and two video planes) through Linux framebuffer
 * ioctls, and keeps their state in the single `local` module. kt9_fb_init opens the planes in a
 * fixed order, and for each one it sets a mode whose virtual height holds several frames, blanks
 * or unblanks it, maps its memory and fills it. It then puts the console tty into graphics mode.
 * The frame accessors build their addresses from each plane's shown line (`yoffset`), and the pan
 * calls change the kernel's offset and that line together. kt9_fb_uninit clears the planes, puts
 * them back at the origin, unmaps and closes them, and returns the tty to text mode.
 */
#include "brenmar/display/kt9_fb.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/kd.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/display/davinci_fb.h"
#include "brenmar/display/memset32.h"

namespace
{

// fb_type values 0 to 3 index both local.fb and kLayout, and _fb_from_type rejects any value at or
// above this count.
constexpr int kPlanes = 4;
// kt9_fb_init returns this when called again before kt9_fb_uninit; it is a negative errno, so
// callers can tell it apart from the plain -1 failures.
constexpr int kAlreadyInitialised = -EALREADY;
constexpr char kTty[] = "/dev/tty0";

// Per-plane state: the open device, the screen info the kernel last accepted, the shared mapping
// and its byte length, the visible size and the blank state. close_framebuffer puts every field
// back to zero.
struct fb_info {
    unique_fd fd;
    // kt9_fb_pan edits yoffset in this copy and restores the old value on failure, so the copy
    // keeps matching the kernel.
    struct fb_var_screeninfo vinfo {
    };
    void *mem = nullptr;
    // Fixed when the plane is opened; kt9_fb_set_size checks new modes against it and never
    // remaps.
    int mem_length = 0;
    rect_size_t size{0, 0};
    // 1 while unblanked; kt9_fb_enable compares against it to skip an FBIOBLANK call that would
    // change nothing.
    int enabled = 0;
    // The shown line, for readers on other threads than the panning one.
    std::atomic<uint32_t> yoffset{0};
};

// inited gates both init and uninit; tty_fd is the console, kept open for the later mode switches.
struct module {
    int inited = 0;
    fb_info fb[kPlanes];
    unique_fd tty_fd;
} local;

// Plane geometry fixed by this module.
struct plane_layout {
    // The N of /dev/fbN; kt9_fb_set_zoom also passes it as the layer in its request.
    int device;
    int bpp;
    // For example, a 16-bit plane of 720×480 with 6 frames gets yres_virtual 2880 and maps
    // 720×2880×2 = 4147200 bytes.
    int frames; // virtual height in visible heights
    // When nonzero, open_framebuffer sets vinfo.nonstd to 1; otherwise it keeps whatever value the
    // kernel reported.
    int nonstd;
};

// Indexed by fb_type, so the entries must stay in the enum's order that the tags mark.
constexpr plane_layout kLayout[kPlanes] = {
    /* FB_OSD */ {0, 16, 2, 0},
    /* FB_BLEND */ {2, 4, 2, 1},
    /* FB_VIDEO_0 */ {1, 16, 6, 1},
    /* FB_VIDEO_1 */ {3, 16, 3, 1},
};

// Read right after the failed call, before LOGMSG or strerror can change errno.
int err_no() { return errno; }

// Some ioctls take a plain value in their pointer argument rather than a struct; this passes that
// value.
void *as_arg(uintptr_t value) { return reinterpret_cast<void *>(value); }

// The unsigned cast makes negative types fail the same bound check. The result is null only for a
// type out of range, never just because the plane is closed.
fb_info *_fb_from_type(fb_type type)
{
    if (static_cast<unsigned>(type) >= kPlanes) {
        LOGMSG(LOG_err, "invalid fb type\n");
        return nullptr;
    }
    return &local.fb[type];
}

uint8_t *line_address(const fb_info &fb, uint32_t line)
{
    // Whole bytes per pixel: the 4-bit blend plane is never panned, so its
    // frame always starts at the mapping's start.
    return static_cast<uint8_t *>(fb.mem) + static_cast<size_t>(fb.vinfo.xres) * line * (fb.vinfo.bits_per_pixel / 8);
}

uint32_t next_line(const fb_info &fb)
{
    uint32_t line = fb.yoffset.load() + fb.vinfo.yres;
    return line + fb.vinfo.yres > fb.vinfo.yres_virtual ? 0 : line;
}

// The atomic shown line changes only after the kernel accepts the pan, so readers of the current
// frame never get a line that is not on screen. The line is not range-checked here;
// kt9_fb_frame_pan and next_line supply valid ones.
int kt9_fb_pan(fb_type type, int yoffset)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    uint32_t previous = fb->vinfo.yoffset;
    fb->vinfo.yoffset = static_cast<uint32_t>(yoffset);
    if (plat_ioctl(fb->fd.get(), FBIOPAN_DISPLAY, &fb->vinfo) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to pan framebuffer %d to %d: [%d] %s\n", type, yoffset, e, strerror(e));
        // The display still shows the old frame.
        fb->vinfo.yoffset = previous;
        return -1;
    }
    fb->yoffset = static_cast<uint32_t>(yoffset);
    return 0;
}

// Moves a plane's window to (x, y). A failure on y leaves the new x in place.
int set_position(int fd, uint32_t x, uint32_t y, const char *path)
{
    if (plat_ioctl(fd, FBIO_SETPOSX, as_arg(x)) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to clear x pos on fb '%s': [%d] %s\n", path, e, strerror(e));
        return -1;
    }
    if (plat_ioctl(fd, FBIO_SETPOSY, as_arg(y)) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to clear y pos on fb '%s': [%d] %s\n", path, e, strerror(e));
        return -1;
    }
    return 0;
}

// `centring` picks the message of the start-up centring; a window placed
// later has its own, as the logs of the unit always read.
int place_window(int fd, int x, int y, bool centring)
{
    // x is set before y, so a failure on y leaves the window at its new x.
    if (plat_ioctl(fd, FBIO_SETPOSX, as_arg(static_cast<uint32_t>(x))) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to set x pos on fb to %d\n: [%d] %s\n", x, e, strerror(e));
        return -1;
    }
    if (plat_ioctl(fd, FBIO_SETPOSY, as_arg(static_cast<uint32_t>(y))) < 0) {
        int e = err_no();
        if (centring)
            LOGMSG(LOG_err, "unable to set y pos on fb to %d\n: [%d] %s\n", y, e, strerror(e));
        else
            LOGMSG(LOG_err, "ynable to set y pos on fb to %d\n: [%d] %s\n", y, e, strerror(e));
        return -1;
    }
    return 0;
}

// A null mem skips munmap, so this also runs on a plane that was never mapped. The accessors test
// mem and return null once it has been cleared.
void close_framebuffer(fb_info &fb)
{
    if (fb.mem)
        plat_munmap(fb.mem, static_cast<size_t>(fb.mem_length));
    fb.fd.reset();
    fb.mem = nullptr;
    fb.mem_length = 0;
    fb.size = {0, 0};
    fb.enabled = 0;
    fb.yoffset = 0;
    fb.vinfo = {};
}

// Resets the position, reads the kernel mode, overrides bpp, size and virtual height, applies the
// mode, blanks or unblanks the plane, maps it and fills it. On failure it returns -1 and leaves
// the descriptor for the caller's close_all to release. `type` is not bound-checked here.
int open_framebuffer(fb_type type, rect_size_t size)
{
    fb_info &fb = local.fb[type];
    const plane_layout &l = kLayout[type];
    char path[32];
    snprintf(path, sizeof(path), "/dev/fb%d", l.device);

    fb.fd.reset(plat_open(path, O_RDWR | O_SYNC));
    if (!fb.fd) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to open framebuffer '%s': [%d] %s\n", path, e, strerror(e));
        return -1;
    }
    // The window goes back to the origin before the mode is read or changed.
    if (set_position(fb.fd.get(), 0, 0, path) != 0)
        return -1;
    if (plat_ioctl(fb.fd.get(), FBIOGET_VSCREENINFO, &fb.vinfo) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to get framebuffer %s info: [%d] %s\n", path, e, strerror(e));
        return -1;
    }
    if (l.nonstd)
        fb.vinfo.nonstd = 1;
    fb.vinfo.bits_per_pixel = static_cast<uint32_t>(l.bpp);
    fb.vinfo.xres = fb.vinfo.xres_virtual = static_cast<uint32_t>(size.w);
    fb.vinfo.yres = static_cast<uint32_t>(size.h);
    // l.frames whole frames are stacked vertically, and panning chooses the one on screen.
    fb.vinfo.yres_virtual = static_cast<uint32_t>(size.h * l.frames);
    // Starts on frame 0, which matches the reset of the shown line below.
    fb.vinfo.xoffset = fb.vinfo.yoffset = 0;
    fb.vinfo.activate = FB_ACTIVATE_NOW;
    if (plat_ioctl(fb.fd.get(), FBIOPUT_VSCREENINFO, &fb.vinfo) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "Unable to set video mode on %s to %dx%d (virt=%dx%d): [%d] %s\n", path, size.w, size.h, size.w,
               size.h * l.frames, e, strerror(e));
        return -1;
    }
    fb.yoffset = 0;

    // Video 1 starts blanked and every other plane starts shown; kt9_fb_enable changes this later.
    int shown = type == FB_VIDEO_1 ? 0 : 1;
    if (plat_ioctl(fb.fd.get(), FBIOBLANK, as_arg(shown ? FB_BLANK_UNBLANK : FB_BLANK_NORMAL)) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to update blanking on '%s': [%d] %s\n", path, e, strerror(e));
        return -1;
    }
    fb.enabled = shown;

    // Same product as yres_virtual × xres × bpp / 8; the 4-bit blend plane at 720×480 with 2
    // frames gives 960×720×4/8 = 345600 bytes.
    fb.mem_length = size.h * l.frames * size.w * l.bpp / 8;
    void *mem =
        plat_mmap(nullptr, static_cast<size_t>(fb.mem_length), PROT_READ | PROT_WRITE, MAP_SHARED, fb.fd.get(), 0);
    if (mem == MAP_FAILED) {
        int e = err_no();
        LOGMSG(LOG_err, "Unable to map framebuffer %s (%dx%dx%d): [%d] %s\n", path, size.w, size.h * l.frames, l.bpp, e,
               strerror(e));
        return -1;
    }
    fb.mem = mem;

    // Video planes are filled in 32-bit words (mem_length / 4 of them), the blend plane is filled
    // byte by byte with 0x77, and the OSD keeps its contents.
    if (type == FB_VIDEO_0 || type == FB_VIDEO_1)
        memset32(fb.mem, KT9_FB_VIDEO_BLACK, static_cast<size_t>(fb.mem_length) / 4);
    else if (type == FB_BLEND)
        memset(fb.mem, 0x77, static_cast<size_t>(fb.mem_length));
    fb.size = size;
    return 0;
}

// An OSD of 720×576 and a video of 720×480 place video 0 at (0, 48); odd differences are halved
// with truncation.
int center_framebuffer(rect_size_t osd, rect_size_t video)
{
    return place_window(local.fb[FB_VIDEO_0].fd.get(), (osd.w - video.w) / 2, (osd.h - video.h) / 2, true);
}

// Read-modify-write, so only the attenuation flag changes. The OSD descriptor must already be
// open, which kt9_fb_init ensures.
int enable_osd_rgb_attenuation()
{
    struct vpbe_bitmap_config_params config {
    };
    int fd = local.fb[FB_OSD].fd.get();
    if (plat_ioctl(fd, FBIO_GET_BITMAP_CONFIG_PARAMS, &config) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "kt9-fb: failed to get bitmap_config: [%d] %s\n", e, strerror(e));
        return -1;
    }
    config.attenuation_enable = 1;
    if (plat_ioctl(fd, FBIO_SET_BITMAP_CONFIG_PARAMS, &config) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "kt9-fb: failed to set bitmap_config: [%d] %s\n", e, strerror(e));
        return -1;
    }
    return 0;
}

void kt9_fb_blank(int blank)
{
    // Only unblanking acts; a nonzero `blank` returns before any ioctl.
    char subcode = blank ? 0 : 4; // TIOCL_BLANKSCREEN is reserved to the kernel; 4 unblanks
    if (blank)
        return;
    if (plat_ioctl(local.tty_fd.get(), TIOCLINUX, &subcode) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to %s tty: [%d] %s\n", "unblank", e, strerror(e));
    }
}

void set_graphics_mode()
{
    // In KD_GRAPHICS mode the kernel console stops drawing text over the planes; a failure here is
    // only logged.
    if (plat_ioctl(local.tty_fd.get(), KDSETMODE, as_arg(KD_GRAPHICS)) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "Unable to force TTY into graphics mode: [%d] %s\n", e, strerror(e));
    }
}

// A failure to open the tty is logged and does not fail init; kt9_fb_console_graphics and
// kt9_fb_uninit check tty_fd before using it.
void console_graphics()
{
    local.tty_fd.reset(plat_open(kTty, O_RDWR));
    if (!local.tty_fd) {
        int e = err_no();
        LOGMSG(LOG_err, "Unable to open /dev/tty0: [%d] %s\n", e, strerror(e));
        return;
    }
    set_graphics_mode();
    kt9_fb_blank(0);
}

void close_all()
{
    // Runs on any plane, including ones never opened, because close_framebuffer tolerates a plane
    // that is not mapped.
    for (fb_info &fb : local.fb)
        close_framebuffer(fb);
}

} // namespace

int kt9_fb_init(rect_size_t osd_size, rect_size_t video_size)
{
    if (local.inited)
        return kAlreadyInitialised;
    // Video 0 is centred before video 1 opens, and the OSD opens before its attenuation is set.
    // Any failure closes every plane and leaves inited at 0, so init can be tried again.
    if (open_framebuffer(FB_VIDEO_0, video_size) != 0 || center_framebuffer(osd_size, video_size) != 0 ||
        open_framebuffer(FB_VIDEO_1, video_size) != 0 || open_framebuffer(FB_OSD, osd_size) != 0 ||
        enable_osd_rgb_attenuation() != 0 || open_framebuffer(FB_BLEND, osd_size) != 0) {
        close_all();
        return -1;
    }
    // The tty is opened only after every plane has succeeded.
    console_graphics();
    local.inited = 1;
    return 0;
}

void kt9_fb_console_graphics(void)
{
    // Puts the console back into graphics mode; does nothing before init or when the tty failed to
    // open.
    if (local.inited && local.tty_fd)
        set_graphics_mode();
}

int kt9_fb_uninit(void)
{
    if (!local.inited)
        return 0;
    // Clearing writes through the mappings, so it must come before close_framebuffer unmaps them.
    for (int t = 0; t < kPlanes; ++t)
        kt9_fb_clear(static_cast<fb_type>(t));
    for (fb_type t : {FB_VIDEO_0, FB_VIDEO_1, FB_OSD, FB_BLEND}) {
        fb_info &fb = local.fb[t];
        // Results are ignored: uninit returns 0 whatever these calls do, and a second call returns
        // at once because inited is 0.
        plat_ioctl(fb.fd.get(), FBIO_SETPOSX, as_arg(0));
        plat_ioctl(fb.fd.get(), FBIO_SETPOSY, as_arg(0));
        close_framebuffer(fb);
    }
    if (local.tty_fd) {
        if (plat_ioctl(local.tty_fd.get(), KDSETMODE, as_arg(KD_TEXT)) < 0) {
            int e = err_no();
            LOGMSG(LOG_err, "Unable to return TTY to text mode: [%d] %s\n", e, strerror(e));
        }
        local.tty_fd.reset();
    }
    local.inited = 0;
    return 0;
}

int kt9_fb_get_size(fb_type type, rect_size_t *size)
{
    // Gives the visible size, or {0, 0} for a closed plane.
    fb_info *fb = _fb_from_type(type);
    if (!fb || !size)
        return -1;
    *size = fb->size;
    return 0;
}

void *kt9_fb_current_frame(fb_type type, int *width, int *height, int *bpp)
{
    // Null when the plane is not mapped. The address comes from the atomic shown line, and the
    // size and bpp go through out pointers, each of which may be null.
    fb_info *fb = _fb_from_type(type);
    if (!fb || !fb->mem)
        return nullptr;
    if (width)
        *width = fb->size.w;
    if (height)
        *height = fb->size.h;
    if (bpp)
        *bpp = static_cast<int>(fb->vinfo.bits_per_pixel);
    return line_address(*fb, fb->yoffset.load());
}

void *kt9_fb_memory(fb_type type, int *size, int *width, int *height, int *bpp)
{
    // Start of the whole mapping, all frames included; *size gets its byte length.
    fb_info *fb = _fb_from_type(type);
    if (!fb || !fb->mem)
        return nullptr;
    if (size)
        *size = fb->mem_length;
    if (width)
        *width = fb->size.w;
    if (height)
        *height = fb->size.h;
    if (bpp)
        *bpp = static_cast<int>(fb->vinfo.bits_per_pixel);
    return fb->mem;
}

void *kt9_fb_next_frame(fb_type type)
{
    // The off-screen frame that kt9_fb_next_frame_pan will show next; both calls land on the same
    // frame only if no pan happens between them.
    fb_info *fb = _fb_from_type(type);
    if (!fb || !fb->mem)
        return nullptr;
    return line_address(*fb, next_line(*fb));
}

int kt9_fb_next_frame_pan(fb_type type)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    return kt9_fb_pan(type, static_cast<int>(next_line(*fb)));
}

int kt9_fb_frame_pan(fb_type type, int frame)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    // The product is 64-bit, so it cannot overflow int before the check. With height 480 and
    // yres_virtual 1440, frames 0 to 2 pass, and frame 3 needs 1920 lines and fails.
    int64_t line = static_cast<int64_t>(frame) * fb->size.h;
    if (frame < 0 || line + fb->size.h > static_cast<int64_t>(fb->vinfo.yres_virtual)) {
        LOGMSG(LOG_err, "unable to pan framebuffer %d to frame %d: no such frame\n", type, frame);
        return -1;
    }
    return kt9_fb_pan(type, static_cast<int>(line));
}

int kt9_fb_set_orig(fb_type type, rect_orig_t orig)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    // Same placement as the start-up centring, but with the message for a later move.
    return place_window(fb->fd.get(), orig.x, orig.y, false);
}

int kt9_fb_set_size(fb_type type, rect_size_t size)
{
    // Changes the visible size inside the existing mapping. The position is reset with unchecked
    // ioctls and fresh screen info is read. The cached vinfo, the size and frame 0 are stored only
    // after the kernel accepts the mode.
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    const plane_layout &l = kLayout[type];
    // An OSD opened at 720×576 (2 frames, 16 bpp) maps 1658880 bytes: 640×480 needs 1228800 and
    // passes, while 800×600 needs 1920000 and fails.
    int64_t needed = static_cast<int64_t>(size.w) * size.h * l.frames * l.bpp / 8;
    if (size.w <= 0 || size.h <= 0 || needed > fb->mem_length) {
        LOGMSG(LOG_err, "unable to set video mode on to %dx%d (virt=%dx%d): larger than the mapped memory\n", size.w,
               size.h, size.w, size.h * l.frames);
        return -1;
    }
    plat_ioctl(fb->fd.get(), FBIO_SETPOSX, as_arg(0));
    plat_ioctl(fb->fd.get(), FBIO_SETPOSY, as_arg(0));
    struct fb_var_screeninfo vinfo {
    };
    if (plat_ioctl(fb->fd.get(), FBIOGET_VSCREENINFO, &vinfo) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to get framebuffer info: [%d] %s\n", e, strerror(e));
        return -1;
    }
    vinfo.xoffset = vinfo.yoffset = 0;
    vinfo.xres = vinfo.xres_virtual = static_cast<uint32_t>(size.w);
    vinfo.yres = static_cast<uint32_t>(size.h);
    vinfo.yres_virtual = static_cast<uint32_t>(size.h * l.frames);
    vinfo.activate = FB_ACTIVATE_NOW;
    if (plat_ioctl(fb->fd.get(), FBIOPUT_VSCREENINFO, &vinfo) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to set video mode on to %dx%d (virt=%dx%d): [%d] %s\n", size.w, size.h, size.w,
               size.h * l.frames, e, strerror(e));
        return -1;
    }
    fb->vinfo = vinfo;
    fb->yoffset = 0;
    fb->size = size;
    return 0;
}

int kt9_fb_set_zoom(fb_type type, unsigned h, unsigned v)
{
    fb_info *fb = _fb_from_type(type);
    // Factors above 2 are rejected before the driver is asked; the layer comes from kLayout.
    if (!fb || h > 2 || v > 2)
        return -1;
    struct zoom_params zoom {
        static_cast<uint32_t>(kLayout[type].device), h, v
    };
    if (plat_ioctl(fb->fd.get(), FBIO_SETZOOM, &zoom) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to set zoom: [%d] %s\n", e, strerror(e));
        return -1;
    }
    return 0;
}

int kt9_fb_enable_v_expand(fb_type type, int enable)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    // Value-initialised, not read from the driver: horizontal expansion stays off, vertical
    // expansion is 6/5 or off, and every other field is zero.
    struct vpbe_video_config_params config {
    };
    config.cb_cr_order = 0;
    config.exp_info.horizontal = H_EXP_OFF;
    config.exp_info.vertical = enable ? V_EXP_6_OVER_5 : V_EXP_OFF;
    if (plat_ioctl(fb->fd.get(), FBIO_SET_VIDEO_CONFIG_PARAMS, &config) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to set video expansion: [%d] %s\n", e, strerror(e));
        return -1;
    }
    return 0;
}

int kt9_fb_enable(fb_type type, int enable)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    // Skips the ioctl when `enable` equals the recorded state; any nonzero value unblanks.
    if (enable == fb->enabled)
        return 0;
    if (plat_ioctl(fb->fd.get(), FBIOBLANK, as_arg(enable == 0 ? FB_BLANK_NORMAL : FB_BLANK_UNBLANK)) < 0) {
        int e = err_no();
        LOGMSG(LOG_err, "unable to update framebuffer enable (blanking): [%d] %s\n", e, strerror(e));
        return -1;
    }
    fb->enabled = enable;
    return 0;
}

int kt9_fb_clear(fb_type type)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb || !fb->mem)
        return -1;
    // Fills every frame of the plane: zero for the OSD and blend planes, KT9_FB_VIDEO_BLACK for
    // the video planes. mem_length / 4 leaves out any remainder under 4 bytes.
    uint32_t fill = (type == FB_OSD || type == FB_BLEND) ? 0u : KT9_FB_VIDEO_BLACK;
    memset32(fb->mem, fill, static_cast<size_t>(fb->mem_length) / 4);
    return 0;
}

int kt9_fb_wait_vsync(fb_type type)
{
    fb_info *fb = _fb_from_type(type);
    if (!fb)
        return -1;
    // Waits on CRTC 0 and retries when a signal interrupts the wait; any other error ends the loop
    // with -1.
    uint32_t crtc = 0;
    for (;;) {
        if (plat_ioctl(fb->fd.get(), FBIO_WAITFORVSYNC, &crtc) == 0)
            return 0;
        int e = err_no();
        if (e == EINTR)
            continue;
        LOGMSG(LOG_err, "framebuffer: unable to wait for vsync: [%d] %s\n", e, strerror(e));
        return -1;
    }
}
