// The JPEG encoder and decoder of the image coprocessor. Buffers handed in
// and out belong to the caller and come from buffer_alloc. Main thread only:
// the engines open on first use without a lock.
#pragma once

#include "brenmar/codec/codec_engine.h"

struct image_encoder {
    IMGENC1_Handle enc;
    IMGENC1_Status status;
    IMGENC1_Params jpeg_params;
    IMGENC1_DynamicParams jpeg_dparams;
};

struct image_decoder {
    IMGDEC1_Handle dec;
    IMGDEC1_Status status;
    IMGDEC1_Params jpeg_params;
    IMGDEC1_DynamicParams jpeg_dparams;
};

// A new encoder ("jpegenc", at most 1280 x 800), or NULL. The caller frees
// it with image_encoder_uninit.
image_encoder *image_encoder_init(void);
// Encodes width x height pixels of packed 4:2:2 (U, Y0, V, Y1; width x
// height x 2 bytes at `data`) into `out_buffer`; the JPEG's length, or -1
// (also when it does not fit in `out_max_size`). The encoder stays usable.
int image_encoder_process_buffer(image_encoder *img, int quality, int width, int height, void *data, void *out_buffer,
                                 int out_max_size);
void image_encoder_uninit(image_encoder *img);

// A new decoder ("jpegdec", at most 1280 x 800), or NULL.
image_decoder *image_decoder_init(void);
// Decodes the JPEG file image in the first `data_size` bytes of `data` into
// `out_buffer` as packed 4:2:2 rows of *width pixels; 0 with the picture's
// width (made even) and height, or -1 for a picture that is corrupt,
// truncated, too big for the codec or for `out_max_size`.
int image_decoder_process_buffer(image_decoder *img, void *data, int data_size, void *out_buffer, int out_max_size,
                                 int *width, int *height);
void image_decoder_uninit(image_decoder *img);

// The decoder's half-buffer notification.
void image_decoder_halfbuf_cb(unsigned cur_buf_ptr, void *arg);
