// V4L2 capture on "/dev/video0" into user-pointer buffers: frames inside
// the picture plane, so a captured frame is shown by panning to it.
//
// Used by the video transfer thread alone; the no-signal and
// frame-debugging flags may be read from any thread.
#pragma once

#include <sys/time.h>

// Opens and configures the capture on the input named `input` (ignoring
// case) with video standard code `standard` (0 keeps the device's), and
// queues the `count` frames of width x height x 2 bytes at `frames` (filled
// black first). `flags` is accepted and not acted on. The open descriptor,
// or -1.
int videoin_open(const char *input, int width, int height, int standard, unsigned flags, void **frames, int count);
// Stops streaming and closes; a negative descriptor does nothing.
void videoin_close(int fd);
// Waits for a frame (200 ms, 1 ms while there is no signal) and dequeues
// it; fills each output that is not NULL. 0, or -1 (no frame, or a failure).
int videoin_get_frame(int fd, unsigned *index, int *length, struct timeval *stamp);
// Gives buffer `index` back to the driver; 0 or -1.
int videoin_put_frame(int fd, int index);
// 1 while frames are missing.
int videoin_is_nosync(void);
int videoin_frame_debug_get(void);
int videoin_frame_debug_set(int on);
