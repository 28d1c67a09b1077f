/*
 * Drives the capture device through V4L2 in user-pointer mode, over frames the caller owns.
 * videoin_open fills those frames black and describes them in the shared buffers vector. It then
 * selects the input by name, sets and checks the standard, capabilities, format and buffer count,
 * queues every buffer, starts streaming and returns the open descriptor. The caller then
 * alternates videoin_get_frame, which waits for a frame and dequeues it, with videoin_put_frame,
 * which queues a buffer back by index. A wait that times out raises the no-signal flag until a
 * frame arrives.
 */
#include "app/video/videoin.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <vector>

#include "app/video/timing_hist.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/display/imgconv.h"
#include "brenmar/display/memset32.h"

namespace
{

const char kDevice[] = "/dev/video0";
const char kLockLost[] = "/sys/module/davinci_display/parameters/lock_lost";
// A frame is waited for up to 200 ms. Once no signal is flagged, the wait drops to 1 ms so the
// caller's own pacing takes over.
constexpr int kWaitMs = 200;
constexpr int kNosyncWaitMs = 1;
// Frame gaps from 15 to 18 ms pass the debug check: a 16667 µs gap lies inside, a 20000 µs gap
// does not.
constexpr int64_t kFrameGapMinUs = 15000;
constexpr int64_t kFrameGapMaxUs = 18000;

// Indexed by the standard number; entry 0 keeps whatever standard the device reports.
const v4l2_std_id kStandards[] = {
    0, 0x0004000000000000ull, 0x0800000000000000ull, 0x0010000000000000ull, 0x0040000000000000ull,
};

// One entry per caller frame, with index i pointing at frames[i]. It is emptied on close and on
// any failed open.
std::vector<v4l2_buffer> buffers;
std::atomic<int> nosync{0};
std::atomic<int> frame_debug{0};
// Expectations for the next frame, set from every dequeued frame whether debugging is on or not.
unsigned expected_index;
uint8_t expected_id0, expected_id1;
struct timeval previous_stamp;

int set_input(int fd, const char *input)
{
    int found = -1;
    // Inputs are enumerated until the driver refuses an index. The name field may lack a
    // terminating NUL, hence strnlen, and the match ignores case.
    for (unsigned i = 0;; ++i) {
        v4l2_input in{};
        in.index = i;
        if (plat_ioctl(fd, VIDIOC_ENUMINPUT, &in) != 0)
            break;
        std::string name(reinterpret_cast<const char *>(in.name),
                         strnlen(reinterpret_cast<const char *>(in.name), sizeof(in.name)));
        if (strcasecmp(name.c_str(), input) == 0) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        LOGMSG(LOG_err, "unable to find video input device '%s'\n\n", input);
        return -1;
    }
    int index = found;
    if (plat_ioctl(fd, VIDIOC_S_INPUT, &index) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to set input video to %s/%d: [%d] %s\n", input, found, err, strerror(err));
        LOGMSG(LOG_err, "is the video cable connected?\n");
        return -1;
    }
    // The input is read back, since the driver could accept the request yet end up on another
    // input.
    int now = -1;
    if (plat_ioctl(fd, VIDIOC_G_INPUT, &now) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to get new input: [%d] %s\n", err, strerror(err));
        return -1;
    }
    if (now != found) {
        LOGMSG(LOG_err, "attempted to set input to %d, but ended up with %d\n\n", found, now);
        return -1;
    }
    return 0;
}

int set_standard(int fd, int standard)
{
    if (standard < 0 || standard >= static_cast<int>(sizeof(kStandards) / sizeof(kStandards[0]))) {
        LOGMSG(LOG_err, "invalid camera standard\n\n");
        return -1;
    }
    v4l2_std_id id = kStandards[standard];
    // Standard 0 reads the current standard and sets it again, so the read-back check below still
    // applies.
    if (standard == 0 && plat_ioctl(fd, VIDIOC_G_STD, &id) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to get standard: [%d] %s\n", err, strerror(err));
        return -1;
    }
    v4l2_std_id wanted = id;
    if (plat_ioctl(fd, VIDIOC_S_STD, &id) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to set standard: [%d] %s\n", err, strerror(err));
        return -1;
    }
    v4l2_std_id now = 0;
    if (plat_ioctl(fd, VIDIOC_G_STD, &now) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to get standard: [%d] %s\n", err, strerror(err));
        return -1;
    }
    if (now != wanted) {
        LOGMSG(LOG_err, "target camera standard not set\n\n");
        return -1;
    }
    return 0;
}

int get_cap(int fd, const char *input)
{
    v4l2_capability cap{};
    if (plat_ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "unable to query capture: [%d] %s\n", err, strerror(err));
        return -1;
    }
    if (!(cap.capabilities & V4L2_CAP_VIDEO_CAPTURE)) {
        LOGMSG(LOG_err, "device '%s'/%s is not a video device\n\n", kDevice, input);
        return -1;
    }
    if (!(cap.capabilities & V4L2_CAP_STREAMING)) {
        LOGMSG(LOG_err, "device '%s'/%s does not support streaminig i/o\n\n", kDevice, input);
        return -1;
    }
    return 0;
}

int set_capture_format(int fd, int width, int height, int standard)
{
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (plat_ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "VIDIOC_G_FMT: [%d] %s\n", err, strerror(err));
        return -1;
    }
    fmt.fmt.pix.width = static_cast<unsigned>(width);
    fmt.fmt.pix.height = static_cast<unsigned>(height);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
    // Standard 3 asks for interlaced fields, every other standard for progressive frames. Lines
    // take two bytes per pixel: 1280 wide gives 2560 bytes a line, and 1280x720 a 1843200-byte
    // image.
    fmt.fmt.pix.field = standard == 3 ? V4L2_FIELD_INTERLACED : V4L2_FIELD_NONE;
    fmt.fmt.pix.bytesperline = static_cast<unsigned>(width) * 2;
    fmt.fmt.pix.sizeimage = static_cast<unsigned>(width) * static_cast<unsigned>(height) * 2;
    // TRY_FMT may adjust the fields, and the adjusted format is what S_FMT then sets.
    if (plat_ioctl(fd, VIDIOC_TRY_FMT, &fmt) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "VIDIOC_TRY_FMT: [%d] %s\n", err, strerror(err));
        return -1;
    }
    if (plat_ioctl(fd, VIDIOC_S_FMT, &fmt) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "VIDIOC_S_FMT: [%d] %s\n", err, strerror(err));
        return -1;
    }
    return 0;
}

int set_buffers(int fd, int count)
{
    if (count < 3) {
        LOGMSG(LOG_err, "need at least three buffers for camera operation\n\n");
        return -1;
    }
    v4l2_requestbuffers req{};
    req.count = static_cast<unsigned>(count);
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_USERPTR;
    if (plat_ioctl(fd, VIDIOC_REQBUFS, &req) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "VIDIOC_REQBUFS: [%d] %s\n", err, strerror(err));
        return -1;
    }
    // The driver may grant fewer buffers than requested; anything short of the caller's frame
    // count fails.
    if (req.count < static_cast<unsigned>(count)) {
        LOGMSG(LOG_err, "not enough available buffers (%d < %d)\n\n", static_cast<int>(req.count), count);
        return -1;
    }
    return 0;
}

int queue_buffers(int fd)
{
    for (auto &b : buffers) {
        // A copy goes to the driver, so whatever it writes back leaves the stored description
        // unchanged.
        v4l2_buffer copy = b;
        if (plat_ioctl(fd, VIDIOC_QBUF, &copy) != 0) {
            int err = errno;
            printf("index: %d/%d start: 0x%lx length: %d type: %d memory: %d\n", static_cast<int>(b.index),
                   static_cast<int>(buffers.size()), b.m.userptr, static_cast<int>(b.length), static_cast<int>(b.type),
                   static_cast<int>(b.memory));
            LOGMSG(LOG_err, "set buffers VIDIOC_QBUF: [%d] %s\n", err, strerror(err));
            return -1;
        }
    }
    return 0;
}

int enable_streaming(int fd, int on)
{
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (plat_ioctl(fd, on ? VIDIOC_STREAMON : VIDIOC_STREAMOFF, &type) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "VIDIOC_STREAM %d: [%d] %s\n", on, err, strerror(err));
        return -1;
    }
    return 0;
}

// Waits for the device to become readable; 1 readable, 0 timed out, -1.
int wait_readable(int fd, int timeout_ms)
{
    uint32_t start = plat_monotonic_ms();
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        uint32_t spent = plat_monotonic_ms() - start;
        // The remaining time is recomputed on each retry: with a 200 ms timeout and 150 ms spent,
        // the next poll waits 50 ms.
        int left = spent >= static_cast<uint32_t>(timeout_ms) ? 0 : timeout_ms - static_cast<int>(spent);
        int n = plat_poll(&p, 1, left);
        if (n > 0)
            return 1;
        if (n == 0)
            return 0;
        // Only an interrupted poll is retried; when the time is already used up, it counts as a
        // timeout.
        if (errno != EINTR)
            return -1;
        if (left == 0)
            return 0;
    }
}

void report_frame_issue(const v4l2_buffer &b, const uint8_t *data, int64_t diff_us)
{
    printf("\ncamera frame issue detected\n");
    // The ids are bytes 0 and 2 of the frame, each expected to be one more than in the frame
    // before.
    printf("   frame id 0 = %u, expecting %u\n", data[0], expected_id0);
    printf("   frame id 1 = %u, expecting %u\n", data[2], expected_id1);
    printf("   buffer index = %u, expecting %u\n", b.index, expected_index);
    printf("   camera timestamp diff %" PRId64 " (us)\n", diff_us);
    char lost[100] = "";
    unique_fd fd(plat_open(kLockLost, O_RDONLY));
    // At most 99 bytes are read so the terminator always fits; a failed open or read prints an
    // empty string.
    ssize_t n = fd ? plat_read(fd.get(), lost, sizeof(lost) - 1) : -1;
    if (n < 0) {
        int err = errno;
        LOGMSG(LOG_err, "Unable to read lock list details: [%d] %s\n", err, strerror(err));
        n = 0;
    }
    lost[n] = '\0';
    printf("   lost lock = %s\n\n", lost);
}

} // namespace

int videoin_open(const char *input, int width, int height, int standard, unsigned /*flags*/, void **frames, int count)
{
    buffers.clear();
    if (!input || !frames || width <= 0 || height <= 0 || count < 0)
        return -1;
    const uint32_t black = imgconv_rgb_to_uyvy_rec709_studio_pix(0, 0, 0);
    const size_t frame_bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
    buffers.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v4l2_buffer &b = buffers[static_cast<size_t>(i)];
        b = {};
        b.index = static_cast<unsigned>(i);
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_USERPTR;
        b.m.userptr = reinterpret_cast<unsigned long>(frames[i]);
        b.length = static_cast<unsigned>(frame_bytes);
        // memset32 fills 32-bit words, each one UYVY pixel pair, so frame_bytes / 4 words cover
        // the frame.
        memset32(frames[i], black, frame_bytes / 4);
    }
    expected_index = 0;

    // unique_fd closes the device on every failure below; release hands the descriptor over only
    // on success.
    unique_fd fd(plat_open(kDevice, O_RDWR));
    if (!fd) {
        int err = errno;
        LOGMSG(LOG_err, "videodev open: [%d] %s\n", err, strerror(err));
        buffers.clear();
        return -1;
    }
    const int d = fd.get();
    // The steps run in this order, and the first failure skips the rest and empties the buffer
    // list.
    if (set_input(d, input) != 0 || set_standard(d, standard) != 0 || get_cap(d, input) != 0 ||
        set_capture_format(d, width, height, standard) != 0 || set_buffers(d, count) != 0 || queue_buffers(d) != 0 ||
        enable_streaming(d, 1) != 0) {
        buffers.clear();
        return -1;
    }
    // The caller keeps it and gives it back to videoin_close.
    return fd.release();
}

void videoin_close(int fd)
{
    if (fd < 0)
        return;
    // Streaming stops before the descriptor closes; a failure to stop is logged and the close
    // still happens.
    enable_streaming(fd, 0);
    plat_close(fd);
    buffers.clear();
}

int videoin_get_frame(int fd, unsigned *index, int *length, struct timeval *stamp)
{
    if (fd < 0)
        return -1;
    int ready = wait_readable(fd, nosync ? kNosyncWaitMs : kWaitMs);
    if (ready <= 0) {
        // A timeout flags no signal; an error leaves the flag as it was.
        if (ready == 0)
            nosync = 1;
        return -1;
    }
    nosync = 0;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_USERPTR;
    if (plat_ioctl(fd, VIDIOC_DQBUF, &b) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "get frame VIDIOC_DQBUF: [%d] %s\n", err, strerror(err));
        return -1;
    }
    // An index past the described buffers is refused before it is used to find the frame data.
    if (b.index >= buffers.size()) {
        LOGMSG(LOG_err, "dequeued buffer is invalid: %d\n\n", static_cast<int>(b.index));
        return -1;
    }
    if (index)
        *index = b.index;
    if (length)
        *length = static_cast<int>(b.length);
    if (stamp)
        *stamp = b.timestamp;

    const auto *data = reinterpret_cast<const uint8_t *>(buffers[b.index].m.userptr);
    if (frame_debug) {
        int64_t diff = timeval_diff_us(&previous_stamp, &b.timestamp);
        if (b.index != expected_index || diff < kFrameGapMinUs || diff > kFrameGapMaxUs)
            report_frame_issue(b, data, diff);
    }
    // The ids wrap at 256, so a byte of 255 expects 0 next. The index wraps at the buffer count,
    // so with 7 buffers, index 6 expects 0.
    expected_id0 = static_cast<uint8_t>(data[0] + 1);
    expected_id1 = static_cast<uint8_t>(data[2] + 1);
    expected_index = (b.index + 1) % static_cast<unsigned>(buffers.size());
    previous_stamp = b.timestamp;
    return 0;
}

int videoin_put_frame(int fd, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= buffers.size())
        return -1;
    // The stored description is copied, so the driver's changes do not reach it.
    v4l2_buffer b = buffers[static_cast<size_t>(index)];
    if (plat_ioctl(fd, VIDIOC_QBUF, &b) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "videoin: put frame VIDIOC_QBUF (%d): [%d] %s\n", index, err, strerror(err));
        return -1;
    }
    return 0;
}

int videoin_is_nosync(void) { return nosync; }

int videoin_frame_debug_get(void) { return frame_debug; }

int videoin_frame_debug_set(int on)
{
    frame_debug = on;
    return on;
}
