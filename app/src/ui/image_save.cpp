/*
 * Encodes a raw YUV frame into a JPEG and writes it to disk through an atomic file. The encoder is
 * created lazily on the first save and shared by later calls. image_save_yuv_data_to_jpeg_file
 * creates the encoder if needed, checks the frame against the encoder's limits, encodes into a
 * buffer of two bytes per pixel and hands the result to write_file. image_save_uninit releases the
 * encoder, so the next save creates a new one. Failures return negative values.
 */
#include "app/ui/image_save.h"

#include <cerrno>
#include <cstring>

#include "app/base/atomic_file.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"

namespace
{

// The same quality is passed to every encode call.
constexpr int kQuality = 90;

// Stays null until the first save, and becomes null again after image_save_uninit.
image_encoder *encoder;

// Writes the whole JPEG under a temporary name, syncs it and only then
// gives it its name, so that neither a failure nor a power cut leaves a
// truncated picture among the good ones.
int write_file(const char *path, const void *jpeg, size_t len)
{
    atomic_file file;
    if (!file.create(path)) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to open '%s': [%d] %s\n", path, err, strerror(err));
        // Returns the negated errno left by create.
        return -err;
    }
    file.write(jpeg, len);
    const int err = file.commit();
    // failed_step reports which stage of commit failed. The sync, close and rename branches log
    // the error value that commit returned.
    switch (file.failed_step()) {
    case atomic_file::STEP_NONE: return 0;
    case atomic_file::STEP_WRITE: LOGMSG(LOG_dbg, "image-save: write failed to '%s'\n", path); break;
    case atomic_file::STEP_SYNC:
        LOGMSG(LOG_err, "image-save: sync failed for '%s': [%d] %s\n", path, err, strerror(err));
        break;
    case atomic_file::STEP_CLOSE:
        LOGMSG(LOG_err, "image-save: close failed for '%s': [%d] %s\n", path, err, strerror(err));
        break;
    default: LOGMSG(LOG_err, "image-save: rename failed for '%s': [%d] %s\n", path, err, strerror(err)); break;
    }
    // The caller tells a full or read-only medium from other failures.
    errno = err;
    // Every failed step, the write step included, returns -1 with errno set to commit's value.
    return -1;
}

} // namespace

int image_save_yuv_data_to_jpeg_file(uint8_t *data, const char *path, int width, int height)
{
    const uint32_t start = plat_monotonic_ms();
    if (!encoder) {
        encoder = image_encoder_init();
        if (!encoder) {
            LOGMSG(LOG_err, "Unable to initialise image encoder\n");
            return -22;
        }
    }
    // This check comes after the encoder exists because the size limits are read from its
    // jpeg_params.
    if (!data || !path || width <= 0 || height <= 0 || width > encoder->jpeg_params.maxWidth ||
        height > encoder->jpeg_params.maxHeight) {
        LOGMSG(LOG_err, "image-save: frame %dx%d beyond the encoder's %dx%d\n", width, height,
               static_cast<int>(encoder->jpeg_params.maxWidth), static_cast<int>(encoder->jpeg_params.maxHeight));
        return -22;
    }
    // Multiplied as unsigned values. For example, 1280x720 gives 1843200 bytes.
    const unsigned out_size = static_cast<unsigned>(width) * static_cast<unsigned>(height) * 2;
    void *out = buffer_alloc(out_size);
    if (!out) {
        LOGMSG(LOG_err, "Unable to allocate memory for JPEG output\n");
        return -12;
    }
    // A negative length means the encode failed. Otherwise len is the JPEG's byte count at the
    // start of out.
    int len = image_encoder_process_buffer(encoder, kQuality, width, height, data, out, static_cast<int>(out_size));
    if (len < 0) {
        LOGMSG(LOG_err, "Failed to encode jpeg: %d\n", len);
        buffer_free(out, out_size);
        return -12;
    }
    int rc = write_file(path, out, static_cast<size_t>(len));
    // Freed with its allocation size whether or not the write succeeded.
    buffer_free(out, out_size);
    if (rc != 0)
        return rc;
    // On the first call, the elapsed time also includes creating the encoder.
    LOGMSG(LOG_dbg, "image-save: save time: %d\n", static_cast<int>(plat_monotonic_ms() - start));
    return 0;
}

void image_save_uninit(void)
{
    // Called even when no encoder was ever created.
    image_encoder_uninit(encoder);
    encoder = nullptr;
}
