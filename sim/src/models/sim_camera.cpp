/*
 * Models the capture device node by carrying out the V4L2 requests a capture program makes:
 * inputs, standards, format, user-pointer buffers, queue, dequeue and streaming, all on state
 * guarded by the one lock_. Each open gives a camera_file that passes ioctl and poll on to the
 * shared sim_camera. A buffer moves from queue_ to done_ when produce_frame paints a frame into
 * the program's memory; DQBUF waits on changed_ for that. In free-running mode a producer thread
 * calls produce_frame on a fixed schedule; otherwise frames come only when produce_frame is
 * called. A frame is colour bars or a still UYVY picture scaled to the format, with the FPGA's
 * drawing laid over it; the "camera" control command switches the signal, source and frame ids and
 * reports state.
 */
#include "sim/models/sim_camera.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>

#include "sim/models/sim_fpga.h"
#include "sim/sim_control.h"
#include "sim/sim_dma.h"
#include "sim/sim_platform.h"

namespace
{

// Indexed directly by input number in ENUMINPUT and in the state command, so kInputCount must
// equal its length.
const char *const kInputs[] = {"FPGA", "COMPONENT"};
constexpr unsigned kInputCount = 2;
// The largest frame adjust_format lets a program ask for.
constexpr unsigned kMaxWidth = 1920, kMaxHeight = 1080;

// 75 % bars, BT.709 studio range, as (Y, U, V): white, yellow, cyan, green,
// magenta, red, blue, black.
const uint8_t kBars[8][3] = {
    {180, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},
    {63, 193, 204},  {51, 109, 212}, {28, 212, 120}, {16, 128, 128},
};

// Every request that handle answers is named here; any other is journalled as "unknown" and gets
// ENOTTY.
const char *request_name(unsigned long request)
{
    switch (request) {
    case VIDIOC_ENUMINPUT: return "VIDIOC_ENUMINPUT";
    case VIDIOC_S_INPUT: return "VIDIOC_S_INPUT";
    case VIDIOC_G_INPUT: return "VIDIOC_G_INPUT";
    case VIDIOC_S_STD: return "VIDIOC_S_STD";
    case VIDIOC_G_STD: return "VIDIOC_G_STD";
    case VIDIOC_QUERYCAP: return "VIDIOC_QUERYCAP";
    case VIDIOC_G_FMT: return "VIDIOC_G_FMT";
    case VIDIOC_TRY_FMT: return "VIDIOC_TRY_FMT";
    case VIDIOC_S_FMT: return "VIDIOC_S_FMT";
    case VIDIOC_REQBUFS: return "VIDIOC_REQBUFS";
    case VIDIOC_QBUF: return "VIDIOC_QBUF";
    case VIDIOC_DQBUF: return "VIDIOC_DQBUF";
    case VIDIOC_STREAMON: return "VIDIOC_STREAMON";
    case VIDIOC_STREAMOFF: return "VIDIOC_STREAMOFF";
    default: return "unknown";
    }
}

// Keeps the open flags so that each ioctl knows whether DQBUF may block. Closing any descriptor
// calls release, which stops streaming and forgets the buffers of the camera all descriptors
// share.
class camera_file final : public sim_open_file
{
public:
    camera_file(std::shared_ptr<sim_camera> cam, int flags) : cam_(std::move(cam)), flags_(flags) {}
    ~camera_file() override { cam_->release(); }
    int ioctl(unsigned long request, void *arg) override
    {
        return cam_->ioctl(request, arg, (flags_ & O_NONBLOCK) != 0);
    }
    short poll_ready(short requested) override { return cam_->poll_ready(requested); }

private:
    std::shared_ptr<sim_camera> cam_;
    int flags_;
};

// Bends a requested format to one the model gives, as TRY_FMT and S_FMT do: width at least 2,
// rounded down to even because UYVY packs two pixels in four bytes, at most 1920; height 2 to
// 1080; always UYVY. Example: 641 x 0 becomes 640 x 2, bytesperline 1280, sizeimage 2560.
void adjust_format(v4l2_pix_format &f)
{
    f.width = std::min(std::max(f.width, 2u) & ~1u, kMaxWidth);
    f.height = std::min(std::max(f.height, 2u), kMaxHeight);
    f.pixelformat = V4L2_PIX_FMT_UYVY;
    if (f.field != V4L2_FIELD_INTERLACED)
        f.field = V4L2_FIELD_NONE;
    f.bytesperline = f.width * 2;
    f.sizeimage = f.bytesperline * f.height;
    f.colorspace = V4L2_COLORSPACE_REC709;
}

} // namespace

// 1280 x 720 UYVY comes out of adjust_format with bytesperline 2560 and sizeimage 1843200.
sim_camera::sim_camera(sim_platform &sim, bool free_running) : sim_(sim), free_running_(free_running)
{
    fmt_.width = 1280;
    fmt_.height = 720;
    adjust_format(fmt_);
}

// The producer thread works on this object, so it is joined before any member goes away.
sim_camera::~sim_camera()
{
    std::unique_lock<std::mutex> g(lock_);
    stop_stream(g);
}

// Never fails, so *err is left alone. shared_from_this needs the camera to be owned by a
// shared_ptr, as sim_camera_install makes it.
std::unique_ptr<sim_open_file> sim_camera::open(int flags, int *)
{
    std::lock_guard<std::mutex> g(lock_);
    open_ = true;
    return std::make_unique<camera_file>(shared_from_this(), flags);
}

void sim_camera::release()
{
    std::unique_lock<std::mutex> g(lock_);
    stop_stream(g);
    buffers_.clear();
    open_ = false;
}

// Called with lock_ held; keeps only the latest kJournalLines lines.
void sim_camera::record(const std::string &line)
{
    // Two requests a frame would grow it for as long as the program runs.
    if (journal_.size() == kJournalLines)
        journal_.pop_front();
    journal_.push_back(line);
}

std::vector<std::string> sim_camera::journal() const
{
    std::lock_guard<std::mutex> g(lock_);
    return {journal_.begin(), journal_.end()};
}

void sim_camera::clear_journal()
{
    std::lock_guard<std::mutex> g(lock_);
    journal_.clear();
}

// Copies everything under one lock, so the snapshot never mixes states from before and after a
// request.
sim_camera::status sim_camera::get_status() const
{
    std::lock_guard<std::mutex> g(lock_);
    status s;
    s.open = open_;
    s.streaming = streaming_;
    s.input = input_;
    s.std = std_;
    s.fmt = fmt_;
    s.buffers = static_cast<unsigned>(buffers_.size());
    s.queued.assign(queue_.begin(), queue_.end());
    s.done.assign(done_.begin(), done_.end());
    s.frames = frames_;
    return s;
}

// The next `count` calls of `request` fail with -err before they act; a new call replaces the
// earlier fault for that request. Example: (VIDIOC_DQBUF, EIO, 2) gives two EIO results, then
// normal dequeues. A count of 0 or less never fires.
void sim_camera::fail_request(unsigned long request, int err, int count)
{
    std::lock_guard<std::mutex> g(lock_);
    faults_[request] = {err, count};
}

// Caps what later REQBUFS calls grant; buffers already allocated stay.
void sim_camera::set_max_buffers(unsigned n)
{
    std::lock_guard<std::mutex> g(lock_);
    max_buffers_ = n;
}

// Without a signal, produce_frame fills nothing and ENUMINPUT reports V4L2_IN_ST_NO_SIGNAL.
void sim_camera::set_signal(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    signal_ = on;
}

void sim_camera::set_frame_ids(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    frame_ids_ = on;
}

bool sim_camera::signal() const
{
    std::lock_guard<std::mutex> g(lock_);
    return signal_;
}

// "bars" returns to the generated bars. Otherwise the whole file is read, outside the lock, and
// kept only if its byte count is width x height x 2 of one listed size, as raw UYVY carries no
// header. Example: 1280 x 800 needs 2048000 bytes. Raising source_serial_ makes paint_still
// rebuild its cached picture.
bool sim_camera::set_source(const std::string &source, std::string *why)
{
    if (source == "bars") {
        std::lock_guard<std::mutex> g(lock_);
        source_.clear();
        source_w_ = source_h_ = 0;
        source_name_ = source;
        ++source_serial_;
        return true;
    }
    // A path of the unit, under the root; a file of this machine only when
    // asked for by name.
    const std::string file =
        source.starts_with(kHostPrefix) ? source.substr(sizeof(kHostPrefix) - 1) : sim_.host_of(source.c_str());
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (why)
            *why = "cannot read " + file;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The four byte counts all differ, so a file matches at most one size.
    static const int kSizes[][2] = {{1280, 720}, {1280, 800}, {1024, 768}, {1920, 1080}};
    for (auto &s : kSizes) {
        if (data.size() == static_cast<size_t>(s[0]) * static_cast<size_t>(s[1]) * 2) {
            std::lock_guard<std::mutex> g(lock_);
            source_ = std::move(data);
            source_w_ = s[0];
            source_h_ = s[1];
            source_name_ = source;
            ++source_serial_;
            return true;
        }
    }
    if (why)
        *why = std::to_string(data.size()) +
               " bytes, which is no UYVY picture of 1280 x 720, 1280 x 800, 1024 x 768 or 1920 x 1080";
    return false;
}

std::string sim_camera::source() const
{
    std::lock_guard<std::mutex> g(lock_);
    return source_name_;
}

// Readable exactly while a filled buffer waits in done_; no other event is ever reported.
short sim_camera::poll_ready(short requested)
{
    std::lock_guard<std::mutex> g(lock_);
    return !done_.empty() ? static_cast<short>(requested & (POLLIN | POLLRDNORM)) : 0;
}

// The fault check comes after the journal line, so a failed attempt is still journalled, and
// before handle, so an injected failure changes no state.
int sim_camera::ioctl(unsigned long request, void *arg, bool nonblocking)
{
    std::unique_lock<std::mutex> g(lock_);
    std::string line = request_name(request);
    if (request == VIDIOC_QBUF || request == VIDIOC_S_INPUT) {
        line += ' ';
        line += std::to_string(request == VIDIOC_QBUF ? static_cast<v4l2_buffer *>(arg)->index
                                                      : *static_cast<unsigned *>(arg));
    }
    if (request != VIDIOC_DQBUF)
        record(line);
    auto fault = faults_.find(request);
    if (fault != faults_.end() && fault->second.second > 0) {
        int err = fault->second.first;
        if (--fault->second.second == 0)
            faults_.erase(fault);
        return -err;
    }
    int rc = handle(request, arg, nonblocking, g);
    // A dequeue may wait; it is recorded once it returns, with the buffer.
    if (request == VIDIOC_DQBUF)
        record(rc == 0 ? line + " " + std::to_string(static_cast<v4l2_buffer *>(arg)->index) : line);
    return rc;
}

// Runs with lock_ held through g; only DQBUF, while waiting, and STREAMOFF, while joining the
// producer, let it go.
int sim_camera::handle(unsigned long request, void *arg, bool nonblocking, std::unique_lock<std::mutex> &g)
{
    switch (request) {
    // Clears the caller's struct but keeps the index it asked about.
    case VIDIOC_ENUMINPUT: {
        auto *in = static_cast<v4l2_input *>(arg);
        if (in->index >= kInputCount)
            return -EINVAL;
        unsigned index = in->index;
        std::memset(in, 0, sizeof(*in));
        in->index = index;
        snprintf(reinterpret_cast<char *>(in->name), sizeof(in->name), "%s", kInputs[index]);
        in->type = V4L2_INPUT_TYPE_CAMERA;
        in->std = V4L2_STD_ALL;
        in->status = signal_ ? 0 : V4L2_IN_ST_NO_SIGNAL;
        return 0;
    }
    case VIDIOC_S_INPUT: {
        unsigned index = *static_cast<unsigned *>(arg);
        if (index >= kInputCount)
            return -EINVAL;
        if (streaming_)
            return -EBUSY;
        input_ = index;
        return 0;
    }
    case VIDIOC_G_INPUT: *static_cast<unsigned *>(arg) = input_; return 0;
    // Any non-zero standard is taken as it is.
    case VIDIOC_S_STD: {
        v4l2_std_id id = *static_cast<v4l2_std_id *>(arg);
        if (id == 0)
            return -EINVAL;
        if (streaming_)
            return -EBUSY;
        std_ = id;
        return 0;
    }
    case VIDIOC_G_STD: *static_cast<v4l2_std_id *>(arg) = std_; return 0;
    case VIDIOC_QUERYCAP: {
        auto *cap = static_cast<v4l2_capability *>(arg);
        std::memset(cap, 0, sizeof(*cap));
        snprintf(reinterpret_cast<char *>(cap->driver), sizeof(cap->driver), "vpfe-capture");
        snprintf(reinterpret_cast<char *>(cap->card), sizeof(cap->card), "kt9 video port");
        snprintf(reinterpret_cast<char *>(cap->bus_info), sizeof(cap->bus_info), "platform:vpfe-capture");
        cap->version = 0x00020600;
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    // TRY_FMT only adjusts. S_FMT adjusts the caller's struct even when it then fails with EBUSY;
    // it stores only while no buffers exist, since QBUF measures buffer lengths against the stored
    // sizeimage.
    case VIDIOC_G_FMT:
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto *f = static_cast<v4l2_format *>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        if (request == VIDIOC_G_FMT) {
            f->fmt.pix = fmt_;
            return 0;
        }
        adjust_format(f->fmt.pix);
        if (request == VIDIOC_S_FMT) {
            if (streaming_ || !buffers_.empty())
                return -EBUSY;
            fmt_ = f->fmt.pix;
        }
        return 0;
    }
    // Only user-pointer memory. A new count drops all queue state; a count of 0 frees every
    // buffer, which lets S_FMT succeed again.
    case VIDIOC_REQBUFS: {
        auto *r = static_cast<v4l2_requestbuffers *>(arg);
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_USERPTR)
            return -EINVAL;
        if (streaming_)
            return -EBUSY;
        r->count = std::min(r->count, max_buffers_);
        buffers_.assign(r->count, buffer{});
        queue_.clear();
        done_.clear();
        return 0;
    }
    // The length must cover sizeimage because painting writes bytesperline x height bytes at
    // userptr. A buffer already queued, or filled but not yet dequeued, is refused.
    case VIDIOC_QBUF: {
        auto *b = static_cast<v4l2_buffer *>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_USERPTR || b->index >= buffers_.size() ||
            b->m.userptr == 0 || b->length < fmt_.sizeimage)
            return -EINVAL;
        buffer &buf = buffers_[b->index];
        if (buf.queued || buf.done)
            return -EINVAL;
        buf.userptr = b->m.userptr;
        buf.length = b->length;
        buf.queued = true;
        queue_.push_back(b->index);
        b->flags = V4L2_BUF_FLAG_QUEUED;
        return 0;
    }
    // Not streaming gives EINVAL, a non-blocking descriptor with nothing done gives EAGAIN;
    // otherwise the wait lets lock_ go until a frame is done or the stream stops, and a stop while
    // waiting gives EINVAL.
    case VIDIOC_DQBUF: {
        auto *b = static_cast<v4l2_buffer *>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_USERPTR)
            return -EINVAL;
        if (!streaming_)
            return -EINVAL;
        if (done_.empty() && nonblocking)
            return -EAGAIN;
        changed_.wait(g, [&] { return !done_.empty() || !streaming_; });
        if (done_.empty())
            return -EINVAL;
        unsigned index = done_.front();
        done_.pop_front();
        buffer &buf = buffers_[index];
        buf.done = false;
        b->index = index;
        b->bytesused = fmt_.sizeimage;
        b->flags = V4L2_BUF_FLAG_DONE;
        b->field = fmt_.field;
        b->timestamp = buf.stamp;
        b->sequence = buf.sequence;
        b->m.userptr = buf.userptr;
        b->length = static_cast<uint32_t>(buf.length);
        return 0;
    }
    // A second STREAMON returns early, so a second producer thread is never started; without free
    // running no thread is started at all.
    case VIDIOC_STREAMON: {
        if (*static_cast<int *>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffers_.empty())
            return -EINVAL;
        if (streaming_)
            return 0;
        streaming_ = true;
        if (free_running_) {
            stop_producer_ = false;
            producer_ = std::thread(&sim_camera::producer_loop, this);
        }
        return 0;
    }
    case VIDIOC_STREAMOFF:
        if (*static_cast<int *>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return -EINVAL;
        stop_stream(g);
        return 0;
    default: return -ENOTTY;
    }
}

// Every buffer returns to the application's side, filled or not.
void sim_camera::stop_stream(std::unique_lock<std::mutex> &g)
{
    // The lock is let go around the join because the producer takes lock_ at each frame and would
    // never finish while it is held; moving the thread out first keeps another caller from joining
    // it twice.
    streaming_ = false;
    stop_producer_ = true;
    changed_.notify_all();
    if (producer_.joinable()) {
        std::thread t = std::move(producer_);
        g.unlock();
        t.join();
        g.lock();
    }
    queue_.clear();
    done_.clear();
    for (auto &b : buffers_)
        b.queued = b.done = false;
}

// Fills the oldest queued buffer. False when nothing can be filled (no stream, no signal, nothing
// queued), and then frames_ does not grow, so sequence numbers run on without gaps. Lock order is
// lock_, then the DMA lock; pollers are woken once lock_ is let go.
bool sim_camera::produce_frame()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!streaming_ || !signal_ || queue_.empty())
            return false;
        unsigned index = queue_.front();
        queue_.pop_front();
        buffer &buf = buffers_[index];
        // The buffer should change as briefly as a DMA transfer would
        // change it: painting from kept lines or a kept still picture is
        // such a copy.
        auto *dst = reinterpret_cast<uint8_t *>(buf.userptr);
        {
            std::lock_guard<std::mutex> d(sim_dma_lock());
            paint(dst, frames_);
        }
        struct timespec now;
        // The timestamp comes from the simulated clock, so it follows manual and auto-advancing
        // time too.
        sim_.clock().gettime(CLOCK_REALTIME, &now);
        buf.stamp.tv_sec = now.tv_sec;
        buf.stamp.tv_usec = now.tv_nsec / 1000;
        // The sequence is the count of frames filled before this one: the first frame is 0.
        buf.sequence = static_cast<uint32_t>(frames_);
        buf.queued = false;
        buf.done = true;
        done_.push_back(index);
        ++frames_;
        changed_.notify_all();
    }
    sim_.wake_pollers();
    return true;
}

// Paints frame number `frame` in the current format into fresh memory, with the same painting as a
// capture but with no queue change.
std::vector<uint8_t> sim_camera::picture(uint64_t frame) const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<uint8_t> out(static_cast<size_t>(fmt_.bytesperline) * fmt_.height);
    if (!out.empty())
        paint(out.data(), frame);
    return out;
}

// When painting or sleeping runs past the due time, due is reset to now, so the next frame comes
// one interval later rather than at once. The stop flag is checked after each sleep, so STREAMOFF
// waits for up to one interval before the join ends.
void sim_camera::producer_loop()
{
    // Frames keep their 60 Hz schedule however long the painting takes; one
    // that comes late moves the schedule rather than bringing a burst.
    const uint64_t interval = static_cast<uint64_t>(kFrameIntervalUs) * 1000u;
    uint64_t due = sim_.clock().now_ns();
    for (;;) {
        due += interval;
        const uint64_t now = sim_.clock().now_ns();
        if (due > now)
            sim_.clock().sleep_ns(due - now);
        else
            due = now;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_producer_)
                return;
        }
        produce_frame();
    }
}

// Called with lock_ held: it reads fmt_ and source_ and updates the caches bars_ and still_. A
// missing FPGA means no flip and no drawing. Frame ids are written last, into the first pair's U
// and V bytes, so the drawing never covers them.
void sim_camera::paint(uint8_t *dst, uint64_t frame) const
{
    // The FPGA's video path (sim_fpga::video_path), with the flip kept in
    // the painted pictures.
    auto fpga = fpga_.lock();
    const int flip = fpga ? fpga->picture_flip() : 0;
    const std::shared_ptr<const sim_fpga_picture> drawing = fpga ? fpga->picture() : nullptr;
    if (source_.empty())
        paint_bars(dst, frame, flip);
    else
        paint_still(dst, flip);
    const int w = static_cast<int>(fmt_.width), h = static_cast<int>(fmt_.height);
    if (drawing) {
        // The bars stand for an HD camera's signal: the one-to-one pixel
        // zoom enlarges them as it would a 1920-pixel line.
        if (drawing->scales())
            drawing->scale(dst, w, h, fmt_.bytesperline, source_.empty() ? 1920 : source_w_, flip);
        drawing->draw(dst, w, h, fmt_.bytesperline, frame, flip);
    }
    if (frame_ids_) {
        dst[0] = static_cast<uint8_t>(frame);
        dst[2] = static_cast<uint8_t>(frame);
    }
}

// Builds two lines, plain and with brighter luma for the band, each holding its pairs twice in a
// row, so a copy from any start pair reads one whole line without wrapping; they are rebuilt only
// when the width or flip changes. Example: 1280 wide gives 640 pairs, 80 pairs a bar; frame 5
// starts at pair 10.
void sim_camera::paint_bars(uint8_t *dst, uint64_t frame, int flip) const
{
    const int h = static_cast<int>(fmt_.height);
    const int pairs = static_cast<int>(fmt_.width) / 2;
    if (pairs <= 0 || h <= 0)
        return;
    if (bars_.pairs != pairs || bars_.flip != flip) {
        bars_.pairs = pairs;
        bars_.flip = flip;
        for (int band = 0; band < 2; ++band) {
            std::vector<uint8_t> &line = bars_.lines[band];
            line.resize(static_cast<size_t>(pairs) * 8);
            for (int p = 0; p < pairs; ++p) {
                // A horizontal flip reverses the pairs and the two lumas in
                // each; the drift then runs the other way (below).
                const int q = (flip & 1) ? pairs - 1 - p : p;
                const uint8_t *c = kBars[q * 8 / pairs];
                // Adds 55 to the band's luma, capped at the studio-range top of 235.
                const auto yv = static_cast<uint8_t>(band ? std::min(235, c[0] + 55) : c[0]);
                const uint8_t pair[4] = {c[1], yv, c[2], yv};
                std::memcpy(&line[static_cast<size_t>(p) * 4], pair, 4);
                std::memcpy(&line[static_cast<size_t>(p + pairs) * 4], pair, 4);
            }
        }
    }
    // Bars drifting left (right when turned), crossed by a bright band
    // moving down (up when turned).
    const int shift = static_cast<int>(frame * 2 % static_cast<uint64_t>(pairs));
    const int start = (flip & 1) ? (pairs - shift) % pairs : shift;
    // The band is h/16 lines tall (45 at 720) and its top moves 4 lines a frame, wrapping at the
    // bottom.
    const int band_y = static_cast<int>(frame * 4 % static_cast<uint64_t>(h));
    for (int y = 0; y < h; ++y) {
        const int painted_y = (flip & 2) ? h - 1 - y : y;
        const bool band = painted_y >= band_y && painted_y < band_y + h / 16;
        std::memcpy(dst + static_cast<size_t>(y) * fmt_.bytesperline,
                    &bars_.lines[band ? 1 : 0][static_cast<size_t>(start) * 4], static_cast<size_t>(pairs) * 4);
    }
}

// Scales by nearest neighbour in whole four-byte pairs, so chroma stays with its lumas, and caches
// the result until the source, format or flip changes. Example: a 1920 x 1080 source into 1280 x
// 720: output pair p takes source pair p x 960 / 640 (p = 2 takes 3), and row y takes row y x 1080
// / 720.
void sim_camera::paint_still(uint8_t *dst, int flip) const
{
    const int w = static_cast<int>(fmt_.width), h = static_cast<int>(fmt_.height);
    const size_t bytes = static_cast<size_t>(fmt_.bytesperline) * fmt_.height;
    still_picture &s = still_;
    if (s.source != source_serial_ || s.width != fmt_.width || s.height != fmt_.height ||
        s.bytesperline != fmt_.bytesperline || s.flip != flip) {
        s.source = source_serial_;
        s.width = fmt_.width;
        s.height = fmt_.height;
        s.bytesperline = fmt_.bytesperline;
        s.flip = flip;
        s.frame.assign(bytes, 0);
        const int pairs = w / 2;
        for (int y = 0; y < h; ++y) {
            const uint8_t *src_row = &source_[static_cast<size_t>(y * source_h_ / h) * source_w_ * 2];
            uint8_t *row = s.frame.data() + static_cast<size_t>(y) * fmt_.bytesperline;
            for (int p = 0; p < pairs; ++p)
                std::memcpy(row + 4 * p, src_row + 4 * (p * (source_w_ / 2) / pairs), 4);
        }
        // The flip is applied once to the cached picture, not at every frame.
        sim_fpga_flip(s.frame.data(), w, h, fmt_.bytesperline, flip);
    }
    std::memcpy(dst, s.frame.data(), bytes);
}

void sim_camera::set_fpga(const std::shared_ptr<sim_fpga> &fpga)
{
    std::lock_guard<std::mutex> g(lock_);
    fpga_ = fpga;
}

void sim_camera::set_free_running(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    free_running_ = on;
}

// Null when no device sits at kPath or it is not a camera.
std::shared_ptr<sim_camera> sim_camera_of(sim_platform &sim)
{
    return std::dynamic_pointer_cast<sim_camera>(sim.find_device(sim_camera::kPath));
}

namespace
{

// Each reading in "state" takes its own lock, so the signal and source lines may come from a
// moment other than the status snapshot's.
std::string camera_command(sim_platform &sim, const std::vector<std::string> &args)
{
    auto cam = sim_camera_of(sim);
    if (!cam)
        return "no camera\n";
    if (args.size() == 2 && args[0] == "signal" && (args[1] == "on" || args[1] == "off")) {
        cam->set_signal(args[1] == "on");
        return "signal " + args[1] + "\n";
    }
    if (args.size() == 2 && args[0] == "ids" && (args[1] == "on" || args[1] == "off")) {
        cam->set_frame_ids(args[1] == "on");
        return "ids " + args[1] + "\n";
    }
    if (args.size() == 2 && args[0] == "source") {
        std::string why;
        return cam->set_source(args[1], &why) ? "source " + args[1] + "\n"
                                              : "error: cannot use " + args[1] + ": " + why + "\n";
    }
    if (args.size() == 1 && args[0] == "state") {
        sim_camera::status s = cam->get_status();
        std::ostringstream out;
        out << "signal " << (cam->signal() ? "on" : "off") << "\nstreaming " << s.streaming << "\ninput "
            << kInputs[s.input] << "\nformat " << s.fmt.width << "x" << s.fmt.height << "\nbuffers " << s.buffers
            << "\nframes " << s.frames << "\nsource " << cam->source() << "\n";
        return out.str();
    }
    return "usage: camera signal on|off | camera source bars|<unit path>|host:<path> | camera ids on|off | camera "
           "state\n";
}

} // namespace

// Frames run by themselves only on the real clock; on the other clocks the stream gets a frame
// only when produce_frame is called.
void sim_camera_install(sim_platform &sim)
{
    auto cam = std::make_shared<sim_camera>(sim, sim.clock().get_mode() == sim_clock::mode::real);
    cam->set_fpga(sim_fpga_get(sim));
    std::string why;
    // A source that cannot be used is reported and the camera keeps its bars; installing goes on.
    if (const char *source = getenv("KT9_SIM_CAMERA_SOURCE"); source && !cam->set_source(source, &why))
        fprintf(stderr, "simulator: KT9_SIM_CAMERA_SOURCE: cannot use %s (%s); the camera shows its bars\n", source,
                why.c_str());
    sim.add_device(sim_camera::kPath, cam);
    std::ofstream(sim.host_of(sim_camera::kLockLostPath)) << "0\n";
    static std::once_flag once;
    // Registered only on the first install in the process; the command finds the camera through
    // the platform it is called with.
    std::call_once(once, [] {
        sim_control_add_command("camera",
                                "camera signal on|off, camera source bars|<unit path>|host:<path>, camera ids on|off, "
                                "camera state: the camera behind /dev/video0",
                                camera_command);
    });
}
