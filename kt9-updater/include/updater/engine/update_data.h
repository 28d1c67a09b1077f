// One fixed-size image in memory, padded with 0xFF past its data: the FPGA
// bitstream as the engine and flashtool send it. A new image replaces the
// previous one. One thread.
#pragma once

// A new image of `image_size` bytes holding the first min(buf_size,
// image_size) bytes of `in_buffer`, the rest 0xFF. `image_size`, or -1.
int update_data_from_buffer(const unsigned char *in_buffer, int buf_size, int image_size);
// The same from a file (a path of the unit); a file longer than
// `image_size` is refused. `image_size`, or -1.
int update_data_open(const char *fname, int image_size);
// The image from `pos` for `n` bytes, or NULL when that is not inside it.
unsigned char *update_data_get_buf(int pos, int n);
// Frees the image.
void update_data_close(void);
