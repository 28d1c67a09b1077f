// The no-signal picture: a small raw UYVY image that wanders over a black
// frame, fading in and out, while no video arrives.
//
// nosync_set_image and nosync_free run on the main thread while the video
// transfer thread is stopped; nosync_draw_frame and nosync_reset run on the
// video transfer thread.
#pragma once

// Number of frames nosync_draw_frame keeps a record for.
#define NOSYNC_MAX_FRAMES 10

void nosync_init(void);
// Loads `path` (width x height x 2 bytes of UYVY, no header) mirrored as
// asked; NULL forgets the image. 0, -1 when not initialised, -22 when the
// file's size does not match, or minus the errno of the failing step.
int nosync_set_image(const char *path, int width, int height, int hflip, int vflip);
// Makes the next draw of every frame a full redraw.
void nosync_reset(void);
// Draws the no-signal picture into `frame` (width x height pixels of UYVY),
// which the caller knows as frame number `index` (0 to 9).
void nosync_draw_frame(void *frame, int index, int width, int height);
void nosync_free(void);
