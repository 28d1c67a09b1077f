/*
 * Wraps JPEG encoding and decoding on a codec engine. One engine handle per direction is opened on
 * first use and shared by every encoder or decoder created after it. A caller creates an instance
 * with the init function, runs any number of buffers through process_buffer, and frees it with
 * uninit; the engine handles stay open. Each process call rebuilds the dynamic parameters from
 * zero, applies them with XDM_SETPARAMS, asks for buffer needs with XDM_GETBUFINFO only to log
 * them, then hands one input and one output buffer to the codec. The encoder returns the JPEG byte
 * count; the decoder returns 0 and the picture size.
 */
#include "brenmar/codec/image_codec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "brenmar/base/log.h"

namespace
{

// Opened on first use and kept for the life of the process.
Engine_Handle enc_ce;
Engine_Handle dec_ce;

// Describes one contiguous buffer. The memset leaves every other descriptor slot and field zero,
// so the codec sees exactly one buffer of `size` bytes.
void one_buffer(XDM1_BufDesc *desc, void *buf, int size)
{
    memset(desc, 0, sizeof(*desc));
    desc->numBufs = 1;
    desc->descs[0].buf = static_cast<uint8_t *>(buf);
    desc->descs[0].bufSize = size;
}

} // namespace

image_encoder *image_encoder_init(void)
{
    if (!enc_ce) {
        Engine_Error ec = Engine_EOK;
        enc_ce = Engine_open("encode", nullptr, &ec);
        if (!enc_ce) {
            LOGMSG(LOG_err, "Unable to open encode engine: 0x%x\n\n", static_cast<unsigned>(ec));
            return nullptr;
        }
    }
    // calloc zeroes the whole instance, so every parameter and status field not set below starts
    // at 0.
    auto *img = static_cast<image_encoder *>(calloc(1, sizeof(image_encoder)));
    if (!img)
        return nullptr;
    // The size fields tell the codec which structure layout it was given, and they must be set
    // before create and control read the structures.
    img->status.size = IMGENC1_STATUS_SIZE;
    img->jpeg_params.size = IMGENC1_PARAMS_SIZE;
    // As tall as the tallest video plane (1280 x 800), so that a still can
    // be taken at every input size.
    img->jpeg_params.maxHeight = 800;
    img->jpeg_params.maxWidth = 1280;
    img->jpeg_params.maxScans = 15;
    img->jpeg_params.dataEndianness = XDM_BYTE;
    // Output is forced to planar 4:2:2. A failed create frees the instance but leaves the shared
    // engine open for the next attempt.
    img->jpeg_params.forceChromaFormat = XDM_YUV_422P;
    img->enc = IMGENC1_create(enc_ce, "jpegenc", &img->jpeg_params);
    if (!img->enc) {
        LOGMSG(LOG_err, "Cannot open jpegenc\n");
        free(img);
        return nullptr;
    }
    return img;
}

int image_encoder_process_buffer(image_encoder *img, int quality, int width, int height, void *data, void *out_buffer,
                                 int out_max_size)
{
    if (!img || !img->enc)
        return -1;
    // Dynamic parameters are rebuilt from zero on every call, so nothing carries over from the
    // previous frame's size or quality.
    IMGENC1_DynamicParams &dp = img->jpeg_dparams;
    memset(&dp, 0, sizeof(dp));
    dp.size = IMGENC1_DYNAMICPARAMS_SIZE;
    dp.numAU = 0;
    // Input is interleaved 4:2:2 at two bytes per pixel, which is what the input buffer size below
    // assumes.
    dp.inputChromaFormat = XDM_YUV_422ILE;
    dp.inputHeight = height;
    dp.inputWidth = width;
    dp.captureWidth = width;
    dp.generateHeader = 0;
    dp.qValue = quality;
    dp.rstInterval = 84;
    dp.disableEOI = 0;
    dp.rotation = 0;

    int32_t rc = IMGENC1_control(img->enc, XDM_SETPARAMS, &dp, &img->status);
    if (rc != XDM_EOK) {
        LOGMSG(LOG_err, "IMGENC: Unable to set params: %d\n", static_cast<int>(rc));
        return -1;
    }
    // The buffer needs the codec reports are only logged; the buffers passed below are not checked
    // against them.
    if (IMGENC1_control(img->enc, XDM_GETBUFINFO, &dp, &img->status) != XDM_EOK) {
        LOGMSG(LOG_err, "IMGENC: Unable to get buf info\n");
        return -1;
    }
    const XDM_AlgBufInfo &info = img->status.bufInfo;
    LOGMSG(LOG_dbg, "image-encoder: in=%ld, out=%ld in size 0=%ld out size 0=%ld\n",
           static_cast<long>(info.minNumInBufs), static_cast<long>(info.minNumOutBufs),
           static_cast<long>(info.minInBufSize[0]), static_cast<long>(info.minOutBufSize[0]));

    // Width and height were bounded by the set-up above, so the size fits.
    XDM1_BufDesc in, out;
    // Two bytes per pixel of interleaved 4:2:2, so a 1280 x 800 frame is 1280 * 800 * 2 =
    // 2,048,000 bytes.
    one_buffer(&in, data, width * height * 2);
    one_buffer(&out, out_buffer, out_max_size);
    IMGENC1_InArgs in_args{};
    in_args.size = IMGENC1_INARGS_SIZE;
    IMGENC1_OutArgs out_args{};
    out_args.size = IMGENC1_OUTARGS_SIZE;
    if (IMGENC1_process(img->enc, &in, &out, &in_args, &out_args) != XDM_EOK) {
        LOGMSG(LOG_err, "IMGENC: Unable to process jpeg\n");
        return -1;
    }
    // This is the JPEG length in bytes written to out_buffer; out_max_size is the buffer size the
    // codec was told.
    return out_args.bytesGenerated;
}

void image_encoder_uninit(image_encoder *img)
{
    if (!img || !img->enc)
        return;
    // Only the codec instance is released; the engine handle stays open for later instances.
    IMGENC1_delete(img->enc);
    free(img);
}

image_decoder *image_decoder_init(void)
{
    if (!dec_ce) {
        Engine_Error ec = Engine_EOK;
        dec_ce = Engine_open("decode", nullptr, &ec);
        if (!dec_ce) {
            LOGMSG(LOG_err, "Unable to open decode engine: 0x%x\n\n", static_cast<unsigned>(ec));
            return nullptr;
        }
    }
    auto *img = static_cast<image_decoder *>(calloc(1, sizeof(image_decoder)));
    if (!img) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to allocate decoder memory: [%d] %s\n", err, strerror(err));
        return nullptr;
    }
    img->status.size = IMGDEC1_STATUS_SIZE;
    img->jpeg_params.size = IMGDEC1_PARAMS_SIZE;
    img->jpeg_params.maxHeight = 800;
    img->jpeg_params.maxWidth = 1280;
    img->jpeg_params.maxScans = 1;
    img->jpeg_params.dataEndianness = XDM_BYTE;
    img->jpeg_params.forceChromaFormat = XDM_YUV_422ILE;
    // The half-buffer callback only prints the position it is given, and it receives no argument.
    img->jpeg_params.halfBufCB = image_decoder_halfbuf_cb;
    img->jpeg_params.halfBufCBarg = nullptr;
    img->dec = IMGDEC1_create(dec_ce, "jpegdec", &img->jpeg_params);
    if (!img->dec) {
        LOGMSG(LOG_err, "Cannot open jpegdec\n");
        free(img);
        return nullptr;
    }
    return img;
}

int image_decoder_process_buffer(image_decoder *img, void *data, int data_size, void *out_buffer, int out_max_size,
                                 int *width, int *height)
{
    if (!img || !img->dec)
        return -1;
    IMGDEC1_DynamicParams &dp = img->jpeg_dparams;
    memset(&dp, 0, sizeof(dp));
    // Only the size is set, so every other dynamic decode parameter is left at zero.
    dp.size = IMGDEC1_DYNAMICPARAMS_SIZE;

    int32_t rc = IMGDEC1_control(img->dec, XDM_SETPARAMS, &dp, &img->status);
    if (rc != XDM_EOK) {
        LOGMSG(LOG_err, "IMGDEC: Unable to set params: %d\n", static_cast<int>(rc));
        return -1;
    }
    if (IMGDEC1_control(img->dec, XDM_GETBUFINFO, &dp, &img->status) != XDM_EOK) {
        LOGMSG(LOG_err, "IMGDEC: Unable to get buf info\n");
        return -1;
    }
    const XDM_AlgBufInfo &info = img->status.bufInfo;
    LOGMSG(LOG_dbg, "image-decoder: in=%ld, out=%ld in size 0=%ld out size 0=%ld\n",
           static_cast<long>(info.minNumInBufs), static_cast<long>(info.minNumOutBufs),
           static_cast<long>(info.minInBufSize[0]), static_cast<long>(info.minOutBufSize[0]));

    XDM1_BufDesc in, out;
    one_buffer(&in, data, data_size);
    one_buffer(&out, out_buffer, out_max_size);
    IMGDEC1_InArgs in_args{};
    in_args.size = IMGDEC1_INARGS_SIZE;
    // numBytes tells the decoder how much of the input buffer holds compressed data.
    in_args.numBytes = data_size;
    IMGDEC1_OutArgs out_args{};
    out_args.size = IMGDEC1_OUTARGS_SIZE;
    rc = IMGDEC1_process(img->dec, &in, &out, &in_args, &out_args);
    if (rc != XDM_EOK) {
        LOGMSG(LOG_err, "IMGDEC: Unable to process jpeg: 0x%x\n", static_cast<unsigned>(rc));
        // On failure the status is fetched only to log the codec's extended error code. The call
        // returns -1 whether or not that fetch succeeds.
        if (IMGDEC1_control(img->dec, XDM_GETSTATUS, &dp, &img->status) != XDM_EOK)
            LOGMSG(LOG_err, "IMGDEC: Unable to get decoding status\n");
        LOGMSG(LOG_err, "IMGDEC: Extended: 0x%x\n\n", static_cast<unsigned>(img->status.extendedError));
        return -1;
    }
    // The picture size comes from the status read after decoding, not from the process output
    // arguments.
    if (IMGDEC1_control(img->dec, XDM_GETSTATUS, &dp, &img->status) != XDM_EOK) {
        LOGMSG(LOG_err, "IMGDEC: Unable to get decoding status\n");
        return -1;
    }
    // Either size pointer may be null. The return is 0, not a byte count as the encoder gives.
    if (width)
        *width = img->status.outputWidth;
    if (height)
        *height = img->status.outputHeight;
    return 0;
}

void image_decoder_uninit(image_decoder *img)
{
    if (!img || !img->dec)
        return;
    IMGDEC1_delete(img->dec);
    free(img);
}

void image_decoder_halfbuf_cb(unsigned cur_buf_ptr, void * /*arg*/)
{
    printf("curbuf: %ld\n", static_cast<long>(cur_buf_ptr));
}
