// The four display planes of the DM365, each a framebuffer device: the
// 16-bit RGB on-screen display, its 4-bit blend (attribute) plane, the
// picture (a UYVY video window holding six frames) and the second video
// window of the software scopes (three frames).
//
// Threads: the main thread owns init, uninit, the OSD and blend planes and
// every geometry change; the video transfer thread pans FB_VIDEO_0 and the
// scope thread draws and pans FB_VIDEO_1. The address getters may be called
// from any thread.
#pragma once

#include "brenmar/display/rect.h"

// Of fixed type int, so that any int a caller passes is a value of the type
// (out of the enumerators' range it would be undefined), which the
// functions taking it refuse when it names nothing.
enum fb_type : int {
    FB_OSD = 0,
    FB_BLEND = 1,
    FB_VIDEO_0 = 2,
    FB_VIDEO_1 = 3,
};

// Black of the framebuffers in UYVY: one pixel pair of Y 0, U and V 128.
#define KT9_FB_VIDEO_BLACK 0x00800080u

// Opens, sizes, maps and fills the four planes, centres the picture on the
// OSD and puts the console into graphics mode. 0, -1 (the planes opened so
// far are closed again), or -114 when already initialised.
int kt9_fb_init(rect_size_t osd_size, rect_size_t video_size);
// Clears and closes every plane and returns the console to text mode.
// Does nothing when not initialised.
int kt9_fb_uninit(void);
// Puts the console back in graphics mode while the planes are open (the
// toolkit's start switches it to text, and the kernel's console would
// then draw over the OSD). Nothing when the module is not initialised.
void kt9_fb_console_graphics(void);

// Visible size of a plane; -1 when `size` is NULL or the type is invalid.
int kt9_fb_get_size(enum fb_type type, rect_size_t *size);
// Address of the frame now shown; each output that is not NULL receives the
// visible width, height and bits per pixel. NULL for an invalid type.
void *kt9_fb_current_frame(enum fb_type type, int *width, int *height, int *bpp);
// Base of the plane's whole mapping (all frames) with its length in bytes.
void *kt9_fb_memory(enum fb_type type, int *size, int *width, int *height, int *bpp);
// Address of the frame below the shown one, wrapping to the first frame.
void *kt9_fb_next_frame(enum fb_type type);
// Shows that next frame.
int kt9_fb_next_frame_pan(enum fb_type type);
// Shows frame number `frame` (0 is the first); frames outside the plane's
// virtual area are refused.
int kt9_fb_frame_pan(enum fb_type type, int frame);
// Places the plane's window on the display.
int kt9_fb_set_orig(enum fb_type type, rect_orig_t orig);
// Changes the visible size (and the virtual area with it); refused when the
// new virtual area does not fit in the memory mapped at init.
int kt9_fb_set_size(enum fb_type type, rect_size_t size);
// Zoom codes 0 (x1), 1 (x2) or 2 (x4) per direction.
int kt9_fb_set_zoom(enum fb_type type, unsigned h, unsigned v);
// Vertical 6/5 expansion on (non-zero) or off.
int kt9_fb_enable_v_expand(enum fb_type type, int enable);
// 1 shows the plane, 0 blanks it.
int kt9_fb_enable(enum fb_type type, int enable);
// Fills every frame: transparent for the OSD and blend planes, black for
// the video planes.
int kt9_fb_clear(enum fb_type type);
// Waits for the next vertical sync of the display.
int kt9_fb_wait_vsync(enum fb_type type);
