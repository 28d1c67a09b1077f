// The capture device behind "/dev/video0": the DM365's V4L2 capture driver
// with the FPGA's video port in front of it. Inputs "FPGA" and "COMPONENT",
// any standard identifier, UYVY formats, user-pointer buffers filled in the
// order they were queued, frame stamps on the wall clock and a signal that
// can be switched off.
//
// Frames come from a producer: free-running at 60 Hz of the simulated clock
// for a program on the simulator (on a real clock, or the manual clock a
// process test advances), or stepped by the test with produce_frame().
// Each frame is stamped with the simulated wall clock when it is filled.
// The picture is moving studio-range colour bars, or a raw UYVY file
// (scaled to the format) named with set_source, the "camera source"
// control command or KT9_SIM_CAMERA_SOURCE. The picture passes the FPGA's
// video path (sim_fpga::video_path: flip, scaler, and the tools, guides and
// scopes its registers ask for) before it reaches the buffer; the FPGA's
// screen path colours only what the panel shows. Every pixel of a frame is
// the picture's, unless frame ids are switched on (set_frame_ids, the
// "camera ids on" command): then bytes 0 and 2 carry an 8-bit frame
// counter, as the FPGA's frame-id test mode writes, for the capture
// driver's frame diagnostics.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <linux/videodev2.h>
#include <sys/time.h>

#include "sim/sim_device.h"

class sim_fpga;
class sim_platform;

class sim_camera final : public sim_device, public std::enable_shared_from_this<sim_camera>
{
public:
    static constexpr const char *kPath = "/dev/video0";
    static constexpr int kFrameIntervalUs = 16667;

    sim_camera(sim_platform &sim, bool free_running);
    ~sim_camera() override;

    std::unique_ptr<sim_open_file> open(int flags, int *err) override;

    // Signal present (frames arrive) or absent.
    void set_signal(bool on);
    bool signal() const;
    // Frame ids in bytes 0 and 2 of each frame (off at power-on).
    void set_frame_ids(bool on);
    // "bars" for the test picture, else a raw UYVY file of 1280 x 720,
    // 1280 x 800, 1024 x 768 or 1920 x 1080 pixels (told apart by its
    // length): a path of the unit, under the root, or "host:" and a path of
    // this machine. False when the file cannot be used (the source stays as
    // it was), with the reason in *why when given.
    bool set_source(const std::string &source, std::string *why = nullptr);
    // What set_source took last ("bars" at power-on).
    std::string source() const;
    static constexpr char kHostPrefix[] = "host:";
    // Fills the oldest queued buffer, stamps it and makes it ready. False
    // when not streaming, without signal or with no buffer queued.
    bool produce_frame();
    // The picture produce_frame writes as frame number `frame` (counted
    // from 0 since the camera was made), in the format now set:
    // bytesperline x height bytes.
    std::vector<uint8_t> picture(uint64_t frame) const;
    // Fault injection: the next `count` requests `request` fail with
    // `err` (a positive errno).
    void fail_request(unsigned long request, int err, int count = 1);
    // Most buffers VIDIOC_REQBUFS grants.
    void set_max_buffers(unsigned n);
    // Frames from the producer thread (a program) or only from
    // produce_frame (a test that steps them); from the next stream start.
    void set_free_running(bool on);
    // The FPGA in front of the capture port (none: the picture as painted).
    void set_fpga(const std::shared_ptr<sim_fpga> &fpga);

    // What the device received, one line per request ("VIDIOC_QBUF 3"),
    // the newest kJournalLines of them.
    static constexpr size_t kJournalLines = 10000;
    std::vector<std::string> journal() const;
    void clear_journal();

    struct status {
        bool open = false;
        bool streaming = false;
        unsigned input = 0;
        v4l2_std_id std = 0;
        v4l2_pix_format fmt{};
        unsigned buffers = 0;
        std::vector<unsigned> queued; // in queue order
        std::vector<unsigned> done;   // filled, waiting to be dequeued
        uint64_t frames = 0;
    };
    status get_status() const;

    // The file the capture's frame diagnostics read.
    static constexpr const char *kLockLostPath = "/sys/module/davinci_display/parameters/lock_lost";

    // Called from the open file.
    int ioctl(unsigned long request, void *arg, bool nonblocking);
    short poll_ready(short requested);
    void release();

private:
    struct buffer {
        unsigned long userptr = 0;
        size_t length = 0;
        struct timeval stamp {
        };
        uint32_t sequence = 0;
        bool queued = false;
        bool done = false;
    };

    int handle(unsigned long request, void *arg, bool nonblocking, std::unique_lock<std::mutex> &g);
    void stop_stream(std::unique_lock<std::mutex> &g);
    void producer_loop();
    void paint(uint8_t *dst, uint64_t frame) const;
    void paint_bars(uint8_t *dst, uint64_t frame, int flip) const;
    void paint_still(uint8_t *dst, int flip) const;
    void record(const std::string &line);

    sim_platform &sim_;
    bool free_running_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    bool streaming_ = false;
    bool signal_ = true;
    bool frame_ids_ = false;
    unsigned input_ = 0;
    v4l2_std_id std_ = 0x0004000000000000ull;
    v4l2_pix_format fmt_{};
    std::vector<buffer> buffers_;
    std::deque<unsigned> queue_;
    std::deque<unsigned> done_;
    unsigned max_buffers_ = 16;
    uint64_t frames_ = 0;
    std::vector<uint8_t> source_; // raw UYVY, source_w_ x source_h_
    int source_w_ = 0, source_h_ = 0;
    uint64_t source_serial_ = 0; // counts the sources set, for the still cache
    std::string source_name_ = "bars";
    std::map<unsigned long, std::pair<int, int>> faults_; // request -> errno, count
    std::deque<std::string> journal_;
    std::thread producer_;
    bool stop_producer_ = false;
    std::weak_ptr<sim_fpga> fpga_;

    // The moving bars are one line pattern drifting sideways, with a bright
    // band moving down: each line of a frame is a window into the pattern
    // laid out twice, so a frame is painted by copying lines. The pattern
    // is kept turned as the flip asks; painting a frame then costs no more
    // than a DMA transfer.
    struct bars_pattern {
        int pairs = 0;
        int flip = -1;
        std::vector<uint8_t> lines[2]; // plain, under the band: 2 x pairs pixel pairs each
    };
    mutable bars_pattern bars_;
    // A still picture is scaled and turned once for as long as neither it,
    // the format nor the flip changes.
    struct still_picture {
        uint64_t source = 0;
        uint32_t width = 0, height = 0, bytesperline = 0;
        int flip = -1;
        std::vector<uint8_t> frame;
    };
    mutable still_picture still_;
};

// Registers the camera at "/dev/video0" and its control commands.
void sim_camera_install(sim_platform &sim);
// The camera installed on `sim`, if any.
std::shared_ptr<sim_camera> sim_camera_of(sim_platform &sim);
