// JPEG files of video frames, encoded by the image coprocessor at quality
// 90. Main thread only; the encoder is created at the first save and kept.
#pragma once

#include <cstdint>

// `data`: width x height x 2 bytes of packed 4:2:2 (U, Y0, V, Y1) in full
// (JPEG) range, at most 1280 x 800. Writes `path` through the durable
// writer: once 0 is returned the file and its name survive a power cut.
// -22 when the encoder cannot be created or the frame exceeds its size;
// -12 out of memory or a failed encoding; minus errno when the file cannot
// be created; -1 with errno set when writing, syncing, closing or renaming
// it fails, in which case the new file is removed (unless only the sync of
// its folder failed).
int image_save_yuv_data_to_jpeg_file(uint8_t *data, const char *path, int width, int height);
// Deletes the encoder (shutdown, tests).
void image_save_uninit(void);
