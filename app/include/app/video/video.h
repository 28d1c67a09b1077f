// The picture path on the ARM side: the frames of the picture plane, the
// capture into them, and the video transfer thread that shows each captured
// frame by panning to it, or the no-signal picture, or colour bars.
//
// Every entry point runs on the main thread; the transfer thread is stopped
// and joined around every change of the capture, the flips, the colour
// bars and the no-signal picture.
#pragma once

#include "brenmar/display/rect.h"

// A no-signal picture: raw UYVY, width x height x 2 bytes. Owned by the
// caller, which keeps it alive while it is set.
struct nosync_image {
    const char *path;
    int width;
    int height;
};

// Size of the picture plane for a video standard index: 2 gives 1024 x 768,
// 1, 3 and 4 give 1280 x 720, any other 1280 x 800.
void video_standard_size(rect_size_t *size, int standard);

// Splits the picture plane into frames and opens the capture on `input`;
// the thread does not start yet. 0 or -1.
int video_init(const char *input, int standard);
// Non-zero starts the transfer thread, 0 stops it.
void video_enable(int on);
void video_set_nosync_image(const struct nosync_image *image);
void video_force_nosync(int on);
// Non-zero while the no-signal picture is forced over arriving frames (the
// SDI sync helper's search shows the other input's frames otherwise).
int video_nosync_forced(void);
// 0, or -1 when not initialised.
int video_color_bars_enable(int on);
// Reopens the capture mirrored as asked; 0, or -1 when not initialised or
// when the capture cannot be reopened (the thread then stays stopped).
int video_image_flip(int hflip, int vflip);
// Copies the frame now shown on the picture plane into `out` (at least
// width x height x bits / 8 bytes, `size` given), with its geometry; the
// transfer thread neither pans away from it nor hands its buffer back to
// the capture meanwhile, so the copy is never torn. 0, or -1 when there is
// no frame or `out` is too small. Main thread.
int video_copy_shown_frame(void *out, unsigned size, int *width, int *height, int *bpp);
// 0 turns the periodic frame-rate log off, any other value on.
void video_framerate_log_enable(int value);
int video_uninit(void);
