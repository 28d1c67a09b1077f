/*
 * Draws a no-signal image, read raw from a UYVY file, into black frames at a random even position
 * that moves every few seconds. The image fades in, holds and fades out at each position.
 * nosync_init must run before nosync_set_image, which loads the file, flips it once into flipped
 * and marks every frame record undrawn. Each call of nosync_draw_frame works on one of up to
 * NOSYNC_MAX_FRAMES buffers. It remembers in frames where and at what alpha it last drew into that
 * buffer, so it clears only the old image area and skips buffers already showing the current
 * picture.
 */
#include "app/video/nosync.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "brenmar/base/checked_alloc.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/memset32.h"

namespace
{

// The position changes once more than this many ms have passed since the last move, after the fade
// has already fallen to 0.
constexpr uint32_t kMoveAfterMs = 4100;
// Full strength: pixels are scaled by alpha and shifted right by 5, so 32 leaves them unchanged.
constexpr uint32_t kFadeMax = 32;

// What a buffer last received: the image rectangle, its alpha, and whether the buffer holds known
// content.
struct frame_record {
    int x, y, w, h;
    int alpha;
    bool drawn;
};

bool inited;
// The pixel pair for RGB black, filled wherever no image is drawn.
uint32_t black_pair;
std::vector<uint8_t> raw;
// raw keeps the file data as read; flipped is what nosync_draw_frame copies from.
std::vector<uint8_t> flipped;
int img_w, img_h;
int img_hflip, img_vflip;
int pos_x, pos_y;
uint32_t last_move_ms;
bool new_image;
frame_record frames[NOSYNC_MAX_FRAMES];

void forget_image()
{
    raw = {};
    flipped = {};
    img_w = img_h = 0;
}

void mark_all_undrawn()
{
    for (auto &f : frames)
        f.drawn = false;
}

// 1 s in, 2 s held, 1 s out, then away until the next move.
int fade_level(uint32_t t)
{
    // Example: t 500 gives 16, half strength, and t 3500 also gives 16 on the way out.
    if (t <= 1000)
        return static_cast<int>(t * kFadeMax / 1000);
    if (t <= 3000)
        return kFadeMax;
    if (t <= 4000)
        return static_cast<int>(kFadeMax - (t - 3000) * kFadeMax / 1000);
    return 0;
}

// A place for an image of `size` in a frame of `room`, even; an image that
// does not fit starts at 0 and is clipped.
int random_place(int room, int size)
{
    if (size >= room)
        return 0;
    // Example: room 1920 and size 400 give rand() % 1521 with the low bit cleared, so 0 to 1520.
    return (rand() % (room - size + 1)) & ~1;
}

// Fills the part of the rectangle that lies inside the frame.
void fill_black(uint32_t *frame, int frame_w, int frame_h, int x, int y, int w, int h)
{
    // Only the right and bottom edges are clipped; x and y are taken as inside the frame. Rows are
    // frame_w pixels with no padding, and (y * frame_w + x) / 2 is the pair index.
    int rows = y + h > frame_h ? frame_h - y : h;
    int cols = x + w > frame_w ? frame_w - x : w;
    if (rows <= 0 || cols <= 0)
        return;
    for (int j = 0; j < rows; ++j)
        memset32(frame + (static_cast<long>(y + j) * frame_w + x) / 2, black_pair, static_cast<size_t>(cols / 2));
}

} // namespace

void nosync_init(void)
{
    // Must come before nosync_set_image, which returns -1 otherwise.
    black_pair = imgconv_rgb_to_uyvy_rec709_studio_pix(0, 0, 0);
    inited = true;
}

int nosync_set_image(const char *path, int width, int height, int hflip, int vflip)
{
    if (!inited)
        return -1;
    // The old image is dropped before any check, so a failed load leaves no image; a null path
    // only clears it.
    forget_image();
    if (!path)
        return 0;

    struct stat st;
    if (plat_stat(path, &st) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "nosync: unable to access no-signal frame '%s': [%d] %s\n", path, err, strerror(err));
        return -err;
    }
    // UYVY stores 2 bytes per pixel, so a 720 by 576 image needs a file of exactly 829440 bytes.
    long expected = static_cast<long>(width) * height * 2;
    if (width <= 0 || height <= 0 || st.st_size != expected) {
        LOGMSG(LOG_err, "nosync: image file size doesn't match described size (%d * %d * 2 != %ld)\n", width, height,
               static_cast<long>(st.st_size));
        return -EINVAL;
    }
    FILE *f = plat_fopen(path, "rb");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "nosync: unable to open image '%s': [%d] %s\n", path, err, strerror(err));
        return -err;
    }
    std::vector<uint8_t> data, copy;
    // Both buffers are sized before reading, so a failure leaves the module without a half-set
    // image.
    if (!checked_resize(data, static_cast<size_t>(expected)) || !checked_resize(copy, static_cast<size_t>(expected))) {
        fclose(f);
        LOGMSG(LOG_err, "nosync: unable to allocate memory for frame of size %ld: [%d] %s\n", expected, ENOMEM,
               strerror(ENOMEM));
        return -ENOMEM;
    }
    // errno is cleared so a short read without an error reports -ENODATA instead of a stale code.
    errno = 0;
    size_t got = fread(data.data(), 1, data.size(), f);
    int err = errno;
    fclose(f);
    if (got != data.size()) {
        LOGMSG(LOG_err, "nosync: unable to read all image file data: [%d] %s\n", err, strerror(err));
        return err ? -err : -ENODATA;
    }
    raw = std::move(data);
    flipped = std::move(copy);
    img_w = width;
    img_h = height;
    img_hflip = hflip;
    img_vflip = vflip;
    // width / 2 passes the row length in pixel pairs.
    imgconv_uyvy_flip(flipped.data(), raw.data(), width / 2, height, hflip, vflip);
    // new_image forces a move on the next draw and turns off the unchanged-frame skip for that
    // draw.
    new_image = true;
    mark_all_undrawn();
    return 0;
}

// The next draw into each buffer then blanks the whole frame.
void nosync_reset(void) { mark_all_undrawn(); }

void nosync_draw_frame(void *frame, int index, int width, int height)
{
    if (index < 0 || index >= NOSYNC_MAX_FRAMES) {
        LOGMSG(LOG_err, "nosync: invalid index\n");
        return;
    }
    // Frames narrower than 2 pixels are left untouched.
    if (!frame || width < 2 || height < 1)
        return;
    auto *words = static_cast<uint32_t *>(frame);
    frame_record &rec = frames[index];

    // Without an image, a buffer that showed one has only that rectangle blacked out, once;
    // otherwise the whole frame is filled black on every call.
    if (img_w == 0) {
        if (rec.drawn) {
            fill_black(words, width, height, rec.x, rec.y, rec.w, rec.h);
            rec.drawn = false;
        } else {
            memset32(words, black_pair, static_cast<size_t>(width) * height / 2);
        }
        return;
    }

    uint32_t now = plat_monotonic_ms();
    // Unsigned subtraction keeps working when the ms counter wraps.
    if (now - last_move_ms > kMoveAfterMs || new_image) {
        pos_x = random_place(width, img_w);
        pos_y = random_place(height, img_h);
        last_move_ms = now;
    }
    // Example: 500 ms after a move, a is 16.
    int a = fade_level(now - last_move_ms);

    // Skips the buffer when it already holds this image, position and alpha.
    if (!new_image && rec.drawn && rec.alpha == a && rec.x == pos_x && rec.y == pos_y)
        return;
    // An undrawn buffer has unknown content, so it is blanked whole; a drawn one only loses its
    // previous image area.
    if (!rec.drawn)
        memset32(words, black_pair, static_cast<size_t>(width) * height / 2);
    else
        fill_black(words, width, height, rec.x, rec.y, rec.w, rec.h);

    // Clips rows and columns at the bottom and right edges; pairs counts 2-pixel words.
    const int rows = pos_y + img_h > height ? height - pos_y : img_h;
    const int pairs = (pos_x + img_w > width ? width - pos_x : img_w) / 2;
    const uint8_t *src = flipped.data();
    for (int j = 0; j < rows; ++j) {
        const uint8_t *s = src + static_cast<size_t>(j) * static_cast<size_t>(img_w) * 2;
        auto *d = reinterpret_cast<uint8_t *>(words + (static_cast<long>(pos_y + j) * width + pos_x) / 2);
        for (int k = 0; k < pairs; ++k, s += 4, d += 4) {
            // Chroma scales toward 128 and luma toward 0. At a 0 every pair becomes 128, 0, 128,
            // 0, so none is written and the frame stays black.
            int u = (((s[0] - 128) * a) >> 5) + 128;
            int y0 = (s[1] * a) >> 5;
            int v = (((s[2] - 128) * a) >> 5) + 128;
            int y1 = (s[3] * a) >> 5;
            // Pure black of the image stays background.
            if (u == 128 && y0 == 0 && v == 128 && y1 == 0)
                continue;
            d[0] = static_cast<uint8_t>(u);
            d[1] = static_cast<uint8_t>(y0);
            d[2] = static_cast<uint8_t>(v);
            d[3] = static_cast<uint8_t>(y1);
        }
    }
    // The first buffer drawn after a load clears new_image; other buffers still redraw because
    // their records were marked undrawn.
    rec = {pos_x, pos_y, img_w, img_h, a, true};
    new_image = false;
}

void nosync_free(void)
{
    forget_image();
    // The frame records are left as they are.
    inited = false;
}
