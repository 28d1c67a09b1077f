// Loading of picture files into image_t records: PNG and TGA through
// SDL_image, JPEG through the image coprocessor's decoder with SDL_image as
// the fallback.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/codec/buffer_memory.h"
#include "brenmar/codec/image_codec.h"
#include "brenmar/display/composite.h"
#include "brenmar/display/imgconv.h"
#include "widgets_internal.h"
#include <SDL_image.h>

namespace
{

constexpr unsigned kJpegInputSize = 3072000;
constexpr int kYuvSize = 2048000; // 1280 x 800 pixels of packed 4:2:2
constexpr int kMaxWidth = 1280;
constexpr int kMaxHeight = 800;

struct jpeg_state {
    void *yuv_data = nullptr;
    image_decoder *decoder = nullptr;
};
jpeg_state _jpeg;

bool is_jpeg_name(const char *name)
{
    size_t n = strlen(name);
    if (n < 5)
        return false;
    return strcasecmp(name + n - 3, "jpg") == 0 || strcasecmp(name + n - 4, "jpeg") == 0;
}

// The picture size in a JPEG's frame header, read before decoding: the
// decoder refuses a picture too big for it without telling why. False when
// no frame header comes before the first scan.
bool jpeg_frame_size(const uint8_t *p, size_t n, int *w, int *h)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uint8_t marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            i += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        const size_t length = static_cast<size_t>(p[i + 2] << 8 | p[i + 3]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || i + 9 > n)
                return false;
            *h = p[i + 5] << 8 | p[i + 6];
            *w = p[i + 7] << 8 | p[i + 8];
            return true;
        }
        if (length < 2)
            return false;
        i += 2 + length;
    }
    return false;
}

// Frees what one JPEG load allocated and forgets the decoder, so that the
// next load starts with a fresh instance.
int jpeg_fail(void *input, void *pixels)
{
    buffer_free(input, kJpegInputSize);
    free(pixels);
    image_decoder_uninit(_jpeg.decoder);
    _jpeg.decoder = nullptr;
    return -1;
}

int image_decoder_load_jpeg_with_alpha(image_t *image, const char *filename, uint8_t alpha)
{
    struct stat st {
    };
    if (plat_stat(filename, &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to access %s: [%d] %s\n", filename, err, strerror(err));
        return -1;
    }
    void *input = buffer_alloc(kJpegInputSize);
    if (!input) {
        LOGMSG(LOG_err, "Unable to buffer allocate %d bytes\n", static_cast<int>(kJpegInputSize));
        return jpeg_fail(nullptr, nullptr);
    }
    // The size is checked before the read: the input buffer is fixed.
    if (st.st_size <= 0 || st.st_size > static_cast<off_t>(kJpegInputSize)) {
        LOGMSG(LOG_err, "Unable to read %d bytes of jpeg data from %s: [%d] %s\n", static_cast<int>(st.st_size),
               filename, EFBIG, strerror(EFBIG));
        return jpeg_fail(input, nullptr);
    }
    FILE *f = plat_fopen(filename, "rb");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to open %s: [%d] %s\n", filename, err, strerror(err));
        return jpeg_fail(input, nullptr);
    }
    const size_t size = static_cast<size_t>(st.st_size);
    size_t got = fread(input, 1, size, f);
    int read_err = ferror(f) ? errno : EIO;
    fclose(f);
    if (got != size) {
        LOGMSG(LOG_err, "Unable to read %d bytes of jpeg data from %s: [%d] %s\n", static_cast<int>(size), filename,
               read_err, strerror(read_err));
        return jpeg_fail(input, nullptr);
    }
    if (!_jpeg.yuv_data) {
        _jpeg.yuv_data = buffer_alloc(kYuvSize);
        if (!_jpeg.yuv_data) {
            LOGMSG(LOG_err, "Unable to allocate %d bytes of yuv data\n", kYuvSize);
            return jpeg_fail(input, nullptr);
        }
    }
    if (!_jpeg.decoder) {
        _jpeg.decoder = image_decoder_init();
        if (!_jpeg.decoder)
            return jpeg_fail(input, nullptr);
    }
    int width = 0, height = 0;
    if (jpeg_frame_size(static_cast<const uint8_t *>(input), size, &width, &height) &&
        (width > kMaxWidth || height > kMaxHeight)) {
        LOGMSG(LOG_err, "widgets: image too big for decoder\n");
        return jpeg_fail(input, nullptr);
    }
    // The file's real length: bytes after it are stale.
    if (image_decoder_process_buffer(_jpeg.decoder, input, static_cast<int>(size), _jpeg.yuv_data, kYuvSize, &width,
                                     &height) != 0) {
        LOGMSG(LOG_err, "widgets: decoder failed\n");
        return jpeg_fail(input, nullptr);
    }
    if (width > kMaxWidth || height > kMaxHeight || width <= 0 || height <= 0) {
        LOGMSG(LOG_err, "widgets: image too big for decoder\n");
        return jpeg_fail(input, nullptr);
    }
    buffer_free(input, kJpegInputSize);
    input = nullptr;
    void *pixels = malloc(static_cast<size_t>(width) * height * 4);
    if (!pixels)
        return jpeg_fail(nullptr, nullptr);
    auto *yuv = static_cast<uint8_t *>(_jpeg.yuv_data);
    imgconv_uyvy_jpeg_to_uyvy_rec709_studio(yuv, width, height, yuv);
    imgconv_uyvy_rec601_studio_to_rgb32_nonstudio_with_alpha(yuv, width, height, static_cast<uint8_t *>(pixels), alpha);
    SDL_Surface *surface = widgets_surface_from(pixels, width, height);
    if (!surface)
        return jpeg_fail(nullptr, pixels);
    image->surface = surface;
    image->pixdata = pixels;
    return 0;
}

int sdl_load_image(image_t *image, const char *filename)
{
    std::string host = plat_host_path(filename);
    SDL_Surface *loaded = host.empty() ? nullptr : IMG_Load(host.c_str());
    if (!loaded) {
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, SDL_GetError());
        return -1;
    }
    if (loaded->format->BytesPerPixel == 4 && loaded->format->Rshift == 16 && loaded->format->Amask == 0xFF000000 &&
        loaded->pitch == loaded->w * 4) {
        image->surface = loaded;
        return 0;
    }
    uint32_t start = plat_monotonic_ms();
    SDL_Surface *converted = SDL_ConvertSurface(loaded, widgets_pixel_format(), SDL_SWSURFACE);
    SDL_FreeSurface(loaded);
    if (!converted) {
        LOGMSG(LOG_err, "failed to load image '%s'\n", filename);
        return -1;
    }
    LOGMSG(LOG_dbg, "widgets: image convert required for \"%s\" (%dmsec)\n", filename,
           static_cast<int>(plat_monotonic_ms() - start));
    image->surface = converted;
    return 0;
}

void for_each_pixel(SDL_Surface *s, uint32_t (*fn)(uint32_t, uint8_t), uint8_t arg)
{
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto *row = comp_surface_row(s, y);
        for (int x = 0; x < s->w; ++x)
            row[x] = fn(row[x], arg);
    }
    SDL_UnlockSurface(s);
}

// flat_alpha < 0: premultiplied with the file's own alpha.
image_t *load(const char *filename, int flat_alpha)
{
    if (!filename)
        return nullptr;
    auto *image = new (std::nothrow) image_t{};
    if (!image) {
        LOGMSG(LOG_err, "failed to allocate image\n");
        return nullptr;
    }
    uint8_t alpha = flat_alpha < 0 ? 255 : static_cast<uint8_t>(flat_alpha);
    if (is_jpeg_name(filename) && image_decoder_load_jpeg_with_alpha(image, filename, alpha) == 0) {
        image->premultiplied = flat_alpha < 0;
        return image;
    }
    if (sdl_load_image(image, filename) != 0) {
        delete image;
        return nullptr;
    }
    if (flat_alpha < 0) {
        for_each_pixel(
            image->surface, [](uint32_t p, uint8_t) { return comp_premultiply_pix(p); }, 0);
        image->premultiplied = 1;
    } else {
        for_each_pixel(
            image->surface, [](uint32_t p, uint8_t a) { return (p & 0x00ffffff) | uint32_t(a) << 24; }, alpha);
    }
    return image;
}

} // namespace

image_t *image_load(const char *filename) { return load(filename, -1); }

image_t *image_load_width_flat_alpha(const char *filename, uint8_t alpha) { return load(filename, alpha); }

void image_delete(image_t *image)
{
    if (!image) {
        LOGMSG(LOG_dbg, "attempted to delete null image\n");
        return;
    }
    if (image->surface)
        SDL_FreeSurface(image->surface);
    free(image->pixdata);
    delete image;
}

void image_info(image_t *image, int *width, int *height)
{
    bool null = image_null_check(image) || !image->surface;
    if (width)
        *width = null ? 0 : image->surface->w;
    if (height)
        *height = null ? 0 : image->surface->h;
}
