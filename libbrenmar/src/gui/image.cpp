// Loading of picture files into image_t records: PNG and TGA through
// SDL_image, JPEG through the image coprocessor's decoder with SDL_image as
// the fallback.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/regular_file.h"
#include "brenmar/base/unique_fd.h"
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
// All the JPEG decoder's output holds: the panel's size. A larger JPEG goes
// to the general loader.
constexpr int kDecoderWidth = 1280;
constexpr int kDecoderHeight = 800;
// Pictures are refused by the size their header declares, before anything
// is allocated for them: a few bytes of header may ask for gigabytes.
// Segments a JPEG may have before its frame header; real files have a few
// dozen.
constexpr int kMaxJpegSegments = 4096;
// Deflate cannot pack more than 1032 bytes into one.
constexpr uint64_t kDeflateMaxRatio = 1032;
// Each scan of a progressive JPEG is a pass over the whole picture, however
// few bytes it has. Encoders write ten or so; this leaves room for any
// script of theirs while bounding what a file can cost.
constexpr int kMaxJpegScans = 100;

// A load that must not go on to the general loader either.
constexpr int kRefused = -2;

struct jpeg_state {
    void *yuv_data = nullptr;
    image_decoder *decoder = nullptr;
};
jpeg_state _jpeg;

// Why the last load gave no image (an IMAGE_FAILURE_ value).
int _last_failure = IMAGE_FAILURE_NONE;

bool ends_with(const char *name, const char *suffix)
{
    size_t n = strlen(name), k = strlen(suffix);
    return n >= k && strcasecmp(name + n - k, suffix) == 0;
}

bool is_jpeg_name(const char *name)
{
    if (strlen(name) < 5)
        return false;
    return ends_with(name, "jpg") || ends_with(name, "jpeg");
}

// What a picture's header declares.
struct declared_picture {
    int w = 0, h = 0;
    uint64_t least_bytes = 0; // the smallest file that can hold its data
    // A JPEG's: its colour components (0 when its frame header does not
    // say), and whether Adobe's marker says how its inks are stored.
    int components = 0;
    bool adobe = false;
};

unsigned be16(const uint8_t *p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned le16(const uint8_t *p) { return unsigned(p[1]) << 8 | p[0]; }
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The picture size and colour components in a JPEG's frame header, and
// Adobe's marker anywhere before the first scan, read before decoding
// through `read` (offset, buffer, length: the bytes it got). The marker
// counts as the decoder counts it: an APP14 segment of at least 12 bytes
// that starts "Adobe". False when no frame header comes before the first
// scan.
template <typename Read> bool jpeg_frame_size(Read read, declared_picture *d)
{
    uint8_t b[10];
    if (read(0, b, 2) != 2 || b[0] != 0xFF || b[1] != 0xD8)
        return false;
    bool frame_seen = false;
    uint64_t i = 2;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        const size_t got = read(i, b, sizeof(b));
        if (got < 4 || b[0] != 0xFF)
            return frame_seen;
        const uint8_t marker = b[1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            i += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return frame_seen;
        const size_t length = be16(b + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !frame_seen) {
            if (length < 7 || got < 9)
                return false;
            d->h = static_cast<int>(be16(b + 5));
            d->w = static_cast<int>(be16(b + 7));
            d->components = length >= 8 && got >= 10 ? b[9] : 0;
            // A scan can cover a large empty picture in a few bytes: only
            // the size (and the count of scans) bounds what decoding costs.
            d->least_bytes = 0;
            frame_seen = true;
        }
        if (marker == 0xEE && length >= 2 + 12 && got >= 9 && memcmp(b + 4, "Adobe", 5) == 0)
            d->adobe = true;
        if (length < 2)
            return frame_seen;
        i += 2 + length;
    }
    return frame_seen;
}

// A file read from the start on, through `read` (offset, buffer, length:
// the bytes it got), a block at a time.
template <typename Read> class file_walk
{
public:
    explicit file_walk(Read &read) : read_(read), block_(65536) {}
    // `n` (at most 16) bytes at `at`; false past the end.
    bool get(uint64_t at, uint8_t *out, size_t n)
    {
        if (at < base_ || at + n > base_ + have_) {
            base_ = at;
            have_ = read_(at, block_.data(), block_.size());
        }
        if (at + n > base_ + have_)
            return false;
        memcpy(out, block_.data() + (at - base_), n);
        return true;
    }

private:
    Read &read_;
    std::vector<uint8_t> block_;
    uint64_t base_ = 0;
    size_t have_ = 0;
};

// The scans of a JPEG (its start-of-scan markers), counted up to `limit`
// + 1. Markers are found as the decoder finds them: a segment is skipped by
// its length, entropy-coded data byte by byte, where 0xFF is followed by a
// stuffed zero or a restart marker.
template <typename Read> int jpeg_scan_count(Read read, int limit)
{
    file_walk<Read> file(read);
    int scans = 0;
    uint64_t i = 2;
    uint8_t b[4];
    while (scans <= limit && file.get(i, b, 1)) {
        if (b[0] != 0xFF || !file.get(i, b, 2) || b[1] == 0xFF) {
            ++i;
            continue;
        }
        const uint8_t marker = b[1];
        if (marker == 0xD9)
            break;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (!file.get(i, b, 4))
            break;
        scans += marker == 0xDA;
        i += 2 + be16(b + 2);
    }
    return scans;
}

// Where a PNG's text chunks lie (tEXt, zTXt, iTXt: no pixels in them), as
// the pieces of the file without them (offset and length). Empty when the
// file has none. The decoder inflates every compressed one and keeps it:
// a few kilobytes of text chunk can ask for megabytes, a thousand times.
template <typename Read>
std::vector<std::pair<uint64_t, uint64_t>> png_pieces_without_text(Read read, uint64_t file_bytes)
{
    file_walk<Read> file(read);
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    bool any_text = false;
    uint64_t kept_from = 0;
    uint8_t b[8];
    for (uint64_t i = 8; i < file_bytes && file.get(i, b, 8);) {
        const uint64_t next = i + 12 + be32(b);
        if (memcmp(b + 4, "tEXt", 4) == 0 || memcmp(b + 4, "zTXt", 4) == 0 || memcmp(b + 4, "iTXt", 4) == 0) {
            any_text = true;
            if (i > kept_from)
                pieces.emplace_back(kept_from, i - kept_from);
            kept_from = std::min(next, file_bytes);
        }
        if (memcmp(b + 4, "IEND", 4) == 0)
            break;
        i = next;
    }
    if (!any_text)
        return {};
    if (file_bytes > kept_from)
        pieces.emplace_back(kept_from, file_bytes - kept_from);
    return pieces;
}

// A file as the decoder reads it: some pieces of it, one after the other.
struct file_pieces {
    unique_fd fd;
    std::vector<std::pair<uint64_t, uint64_t>> pieces; // offset in the file, length
    std::vector<uint64_t> starts;                      // of each piece in the view
    uint64_t length = 0, at = 0;
};

int SDLCALL pieces_seek(SDL_RWops *rw, int offset, int whence)
{
    auto *v = static_cast<file_pieces *>(rw->hidden.unknown.data1);
    const int64_t from = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<int64_t>(v->at)
                                              : static_cast<int64_t>(v->length);
    const int64_t to = from + offset;
    if (to < 0 || to > static_cast<int64_t>(v->length) || to > INT_MAX) {
        SDL_SetError("seek outside the picture");
        return -1;
    }
    v->at = static_cast<uint64_t>(to);
    return static_cast<int>(to);
}

int SDLCALL pieces_read(SDL_RWops *rw, void *ptr, int size, int maxnum)
{
    auto *v = static_cast<file_pieces *>(rw->hidden.unknown.data1);
    if (size <= 0 || maxnum <= 0)
        return 0;
    const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(maxnum), (v->length - v->at) / size);
    uint64_t left = count * static_cast<uint64_t>(size);
    auto *out = static_cast<uint8_t *>(ptr);
    while (left > 0) {
        const size_t k =
            static_cast<size_t>(std::upper_bound(v->starts.begin(), v->starts.end(), v->at) - v->starts.begin() - 1);
        const uint64_t within = v->at - v->starts[k];
        const uint64_t n = std::min(left, v->pieces[k].second - within);
        if (plat_lseek(v->fd.get(), static_cast<off_t>(v->pieces[k].first + within), SEEK_SET) < 0 ||
            plat_read_full(v->fd.get(), out, static_cast<size_t>(n)) != static_cast<ssize_t>(n)) {
            SDL_SetError("cannot read the picture");
            return -1;
        }
        out += n;
        v->at += n;
        left -= n;
    }
    return static_cast<int>(count);
}

int SDLCALL pieces_write(SDL_RWops *, const void *, int, int)
{
    SDL_SetError("the picture is read only");
    return -1;
}

int SDLCALL pieces_close(SDL_RWops *rw)
{
    delete static_cast<file_pieces *>(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}

// A reader of these pieces of the open file `fd`, which it takes over; null
// when none can be made.
SDL_RWops *rw_from_pieces(unique_fd fd, std::vector<std::pair<uint64_t, uint64_t>> pieces)
{
    SDL_RWops *rw = SDL_AllocRW();
    if (!rw)
        return nullptr;
    auto *v = new file_pieces;
    v->fd = std::move(fd);
    v->pieces = std::move(pieces);
    for (auto &piece : v->pieces) {
        v->starts.push_back(v->length);
        v->length += piece.second;
    }
    rw->seek = pieces_seek;
    rw->read = pieces_read;
    rw->write = pieces_write;
    rw->close = pieces_close;
    rw->hidden.unknown.data1 = v;
    return rw;
}

// The size in a PNG's IHDR chunk, which must come first, and the least
// file its pixel rows need at deflate's best.
bool png_size(const uint8_t *p, size_t n, declared_picture *d)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n < 33 || memcmp(p, kSignature, 8) != 0 || be32(p + 8) != 13 || memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t w = be32(p + 16), h = be32(p + 20);
    const unsigned depth = p[24], colour = p[25];
    unsigned channels;
    switch (colour) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return false;
    d->w = w > INT_MAX ? INT_MAX : static_cast<int>(w);
    d->h = h > INT_MAX ? INT_MAX : static_cast<int>(h);
    // Each row is a filter byte and its packed samples.
    const uint64_t row = 1 + (uint64_t{w} * channels * depth + 7) / 8;
    d->least_bytes = 33 + uint64_t{h} * row / kDeflateMaxRatio;
    return true;
}

// The size in a TGA header (the format has no signature: the name says
// it is one), and the least file its pixels need, run-length coded or not.
bool tga_size(const uint8_t *p, size_t n, declared_picture *d)
{
    if (n < 18)
        return false;
    const unsigned id_length = p[0], colour_map = p[1], type = p[2];
    const unsigned map_entries = le16(p + 5), map_bits = p[7];
    const unsigned w = le16(p + 12), h = le16(p + 14), bits = p[16];
    // Colour-mapped, true-colour and grey, plain (1 to 3) or run-length
    // coded (9 to 11).
    const bool rle = type >= 9 && type <= 11;
    if (!rle && (type < 1 || type > 3))
        return false;
    if (bits == 0 || bits > 32)
        return false;
    d->w = static_cast<int>(w);
    d->h = static_cast<int>(h);
    const uint64_t pixel_bytes = (bits + 7) / 8;
    const uint64_t pixels = uint64_t{w} * h;
    // A run-length packet is a count byte and one pixel for up to 128.
    const uint64_t data = rle ? (pixels + 127) / 128 * (1 + pixel_bytes) : pixels * pixel_bytes;
    d->least_bytes = 18 + id_length + (colour_map ? uint64_t{map_entries} * ((map_bits + 7) / 8) : 0) + data;
    return true;
}

bool fits_decoder(const declared_picture &d)
{
    return d.w > 0 && d.h > 0 && d.w <= kDecoderWidth && d.h <= kDecoderHeight;
}

bool within_limit(const declared_picture &d)
{
    return d.w > 0 && d.h > 0 && d.w <= IMAGE_MAX_SIDE && d.h <= IMAGE_MAX_SIDE &&
           int64_t{d.w} * d.h <= IMAGE_MAX_PIXELS;
}

// Whether a picture of the declared size can be shown from a file of
// `file_bytes`: IMAGE_FAILURE_NONE, or why not (logged with the size).
int picture_acceptable(const char *filename, const declared_picture &d, uint64_t file_bytes)
{
    int failure = IMAGE_FAILURE_NONE;
    const char *why = nullptr;
    if (!within_limit(d)) {
        LOGMSG(LOG_dbg, "widgets: '%s' declares %d x %d pixels, a picture has at most %d, no side over %d\n", filename,
               d.w, d.h, IMAGE_MAX_PIXELS, IMAGE_MAX_SIDE);
        why = "picture size out of range";
        failure = IMAGE_FAILURE_SIZE;
    } else if (file_bytes < d.least_bytes) {
        LOGMSG(LOG_dbg, "widgets: '%s' declares %d x %d pixels, whose data needs %llu bytes, in %llu\n", filename, d.w,
               d.h, static_cast<unsigned long long>(d.least_bytes), static_cast<unsigned long long>(file_bytes));
        why = "file too short for its picture";
        failure = IMAGE_FAILURE_DAMAGED;
    }
    if (why)
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, why);
    return failure;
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
        // An empty file is not a large one: the log names what is wrong.
        const int why = st.st_size <= 0 ? ENODATA : EFBIG;
        LOGMSG(LOG_err, "Unable to read %d bytes of jpeg data from %s: [%d] %s\n", static_cast<int>(st.st_size),
               filename, why, strerror(why));
        return jpeg_fail(input, nullptr);
    }
    // A picture the user picked may be anything on the card: only an
    // ordinary file is read, never a link out of it or a FIFO.
    FILE *f = regular_file_fopen(filename);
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
    const auto *bytes = static_cast<const uint8_t *>(input);
    auto read = [&](uint64_t at, uint8_t *out, size_t len) -> size_t {
        if (at >= size)
            return 0;
        const size_t got = std::min<uint64_t>(len, size - at);
        memcpy(out, bytes + at, got);
        return got;
    };
    // A declared size beyond what any picture may have is refused here and
    // not handed to the general loader, which would decode it whole; one
    // the decoder's output cannot hold but the limit allows (a camera's
    // 1920 x 1080 still) is the general loader's. Content without a frame
    // header is the decoder's to reject, within its output buffer, and
    // then the general loader's.
    declared_picture declared;
    if (jpeg_frame_size(read, &declared) && !fits_decoder(declared)) {
        if (declared.w > kDecoderWidth || declared.h > kDecoderHeight)
            LOGMSG(LOG_err, "widgets: image too big for decoder\n");
        jpeg_fail(input, nullptr);
        const int failure = picture_acceptable(filename, declared, size);
        if (failure != IMAGE_FAILURE_NONE) {
            _last_failure = failure;
            return kRefused;
        }
        return -1;
    }
    int width = 0, height = 0;
    // The file's real length: bytes after it are stale.
    if (image_decoder_process_buffer(_jpeg.decoder, input, static_cast<int>(size), _jpeg.yuv_data, kYuvSize, &width,
                                     &height) != 0) {
        LOGMSG(LOG_err, "widgets: decoder failed\n");
        return jpeg_fail(input, nullptr);
    }
    if (width > kDecoderWidth || height > kDecoderHeight || width <= 0 || height <= 0) {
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

// A printer's inks as the light they leave: each of cyan, magenta and
// yellow takes its share of what black leaves. Adobe's marker says that
// the inks are stored inverted (255 for no ink), as Photoshop writes them.
uint8_t ink_light(uint8_t ink, uint8_t black, bool inverted)
{
    const unsigned left = inverted ? ink : 255u - ink;
    const unsigned black_left = inverted ? black : 255u - black;
    return static_cast<uint8_t>((left * black_left + 127) / 255);
}

// SDL_image hands a four-component JPEG (CMYK, or YCCK, which the decoder
// turns into CMYK) over as its inks, C, M, Y and K in the bytes of each
// 32-bit pixel: each becomes its colour, opaque, in the surface's own
// format. False for a surface of another pixel size.
bool inks_to_rgb(SDL_Surface *s, bool inverted)
{
    if (s->format->BytesPerPixel != 4)
        return false;
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto *row = static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            uint8_t *p = row + 4 * static_cast<size_t>(x);
            const uint8_t k = p[3];
            const uint32_t pixel = SDL_MapRGBA(s->format, ink_light(p[0], k, inverted), ink_light(p[1], k, inverted),
                                               ink_light(p[2], k, inverted), 255);
            memcpy(p, &pixel, 4);
        }
    }
    SDL_UnlockSurface(s);
    return true;
}

// The general loader, for the picture types the system shows: PNG and
// JPEG by their content, TGA by its name. Each is checked by the size its
// header declares before SDL_image decodes it, a JPEG also by its count of
// scans, and SDL_image reads a PNG without its text chunks; anything else
// is refused, as no size could be checked. IMAGE_FAILURE_NONE, or why not.
int sdl_load_image(image_t *image, const char *filename)
{
    unique_fd fd = regular_file_open(filename);
    struct stat st {
    };
    if (!fd || plat_fstat(fd.get(), &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, strerror(err));
        return IMAGE_FAILURE_FILE;
    }
    auto read = [&](uint64_t at, uint8_t *out, size_t len) -> size_t {
        if (plat_lseek(fd.get(), static_cast<off_t>(at), SEEK_SET) < 0)
            return 0;
        const ssize_t got = plat_read_full(fd.get(), out, len);
        return got < 0 ? 0 : static_cast<size_t>(got);
    };
    uint8_t head[33];
    const size_t got = read(0, head, sizeof(head));
    declared_picture declared;
    SDL_Surface *(*decode)(SDL_RWops *) = nullptr;
    if (png_size(head, got, &declared))
        decode = IMG_LoadPNG_RW;
    else if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8 && jpeg_frame_size(read, &declared))
        decode = IMG_LoadJPG_RW;
    else if (ends_with(filename, ".tga") && tga_size(head, got, &declared))
        decode = IMG_LoadTGA_RW;
    if (!decode) {
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, "not a PNG, JPEG or TGA picture");
        return IMAGE_FAILURE_FORMAT;
    }
    const auto file_bytes = static_cast<uint64_t>(st.st_size);
    if (const int failure = picture_acceptable(filename, declared, file_bytes); failure != IMAGE_FAILURE_NONE)
        return failure;
    if (decode == IMG_LoadJPG_RW && jpeg_scan_count(read, kMaxJpegScans) > kMaxJpegScans) {
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, "more scans than a picture needs");
        return IMAGE_FAILURE_DAMAGED;
    }
    const bool inks = decode == IMG_LoadJPG_RW && declared.components == 4;
    if (decode == IMG_LoadJPG_RW && declared.components != 0 && declared.components != 1 && declared.components != 3 &&
        !inks) {
        LOGMSG(LOG_err,
               "failed to load image '%s': a JPEG of %d colour components, not grey, RGB, YCbCr, CMYK or YCCK\n",
               filename, declared.components);
        return IMAGE_FAILURE_COLOURS;
    }
    auto pieces = decode == IMG_LoadPNG_RW ? png_pieces_without_text(read, file_bytes)
                                           : std::vector<std::pair<uint64_t, uint64_t>>{};
    SDL_RWops *rw = nullptr;
    if (!pieces.empty()) {
        rw = rw_from_pieces(std::move(fd), std::move(pieces));
    } else {
        fd.reset();
        std::string host = plat_host_path(filename);
        rw = host.empty() ? nullptr : SDL_RWFromFile(host.c_str(), "rb");
    }
    SDL_Surface *loaded = rw ? decode(rw) : nullptr;
    if (rw)
        SDL_RWclose(rw);
    if (!loaded) {
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, SDL_GetError());
        return rw ? IMAGE_FAILURE_DAMAGED : IMAGE_FAILURE_FILE;
    }
    if (inks && !inks_to_rgb(loaded, declared.adobe)) {
        SDL_FreeSurface(loaded);
        LOGMSG(LOG_err, "failed to load image '%s': %s\n", filename, "CMYK pixels in an unknown layout");
        return IMAGE_FAILURE_COLOURS;
    }
    if (loaded->format->BytesPerPixel == 4 && loaded->format->Rshift == 16 && loaded->format->Amask == 0xFF000000 &&
        loaded->pitch == loaded->w * 4) {
        image->surface = loaded;
        return IMAGE_FAILURE_NONE;
    }
    uint32_t start = plat_monotonic_ms();
    SDL_Surface *converted = SDL_ConvertSurface(loaded, widgets_pixel_format(), SDL_SWSURFACE);
    SDL_FreeSurface(loaded);
    if (!converted) {
        LOGMSG(LOG_err, "failed to load image '%s'\n", filename);
        return IMAGE_FAILURE_MEMORY;
    }
    LOGMSG(LOG_dbg, "widgets: image convert required for \"%s\" (%dmsec)\n", filename,
           static_cast<int>(plat_monotonic_ms() - start));
    image->surface = converted;
    return IMAGE_FAILURE_NONE;
}

template <typename Fn> void for_each_pixel(SDL_Surface *s, Fn fn)
{
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        auto *row = comp_surface_row(s, y);
        for (int x = 0; x < s->w; ++x)
            row[x] = fn(row[x]);
    }
    SDL_UnlockSurface(s);
}

// flat_alpha < 0: premultiplied with the file's own alpha.
image_t *load(const char *filename, int flat_alpha)
{
    _last_failure = IMAGE_FAILURE_FILE;
    if (!filename)
        return nullptr;
    auto *image = new (std::nothrow) image_t{};
    if (!image) {
        LOGMSG(LOG_err, "failed to allocate image\n");
        _last_failure = IMAGE_FAILURE_MEMORY;
        return nullptr;
    }
    uint8_t alpha = flat_alpha < 0 ? 255 : static_cast<uint8_t>(flat_alpha);
    const int jpeg = is_jpeg_name(filename) ? image_decoder_load_jpeg_with_alpha(image, filename, alpha) : -1;
    if (jpeg == 0) {
        image->premultiplied = flat_alpha < 0;
        _last_failure = IMAGE_FAILURE_NONE;
        return image;
    }
    if (jpeg != kRefused)
        _last_failure = sdl_load_image(image, filename);
    if (_last_failure != IMAGE_FAILURE_NONE) {
        delete image;
        return nullptr;
    }
    if (flat_alpha < 0) {
        // Most pixels of the pictures are wholly opaque or wholly clear,
        // which premultiplying keeps or clears: only the others need the
        // arithmetic (the two full-screen false-colour guides are 98 % clear).
        for_each_pixel(image->surface, [](uint32_t p) {
            const uint32_t a = p >> 24;
            return a == 255 ? p : a == 0 ? 0 : comp_premultiply_pix(p);
        });
        image->premultiplied = 1;
    } else {
        for_each_pixel(image->surface, [alpha](uint32_t p) { return (p & 0x00ffffff) | uint32_t(alpha) << 24; });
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

int image_last_failure(void) { return _last_failure; }

void image_info(image_t *image, int *width, int *height)
{
    bool null = image_null_check(image) || !image->surface;
    if (width)
        *width = null ? 0 : image->surface->w;
    if (height)
        *height = null ? 0 : image->surface->h;
}
