// Per-frame costs of the simulated monitor while the program idles on the
// moving colour bars: the camera painting a frame into a queued buffer, and
// the panel reading the planes and composing what changed through the
// FPGA's screen path. At 60 frames a
// second, 1 ms a frame is 6 % of a core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "brenmar/base/platform.h"
#include "brenmar/display/cmat.h"
#include "screen_lut.h"
#include "sim/models/sim_camera.h"
#include "sim/models/sim_panel.h"
#include "sim/sim_dma.h"
#include "sim/sim_platform.h"

namespace
{

constexpr int kW = 1280, kH = 720;

// The camera streaming into two user-pointer buffers on a simulated
// monitor of its own, stepped frame by frame.
class camera_fixture
{
public:
    camera_fixture()
    {
        root_ = std::filesystem::temp_directory_path() / ("kt9-bench-camera-" + std::to_string(getpid()));
        sim_ = std::make_unique<sim_platform>(root_.string(), sim_clock::mode::auto_advance);
        previous_ = plat_set_backend(sim_.get());
        camera_ = std::dynamic_pointer_cast<sim_camera>(sim_->find_device(sim_camera::kPath));
        fd_ = plat_open(sim_camera::kPath, O_RDWR);
        v4l2_format f{};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f.fmt.pix.width = kW;
        f.fmt.pix.height = kH;
        f.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
        v4l2_requestbuffers r{};
        r.count = 2;
        r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        r.memory = V4L2_MEMORY_USERPTR;
        ok_ = camera_ && fd_ >= 0 && plat_ioctl(fd_, VIDIOC_S_FMT, &f) == 0 &&
              plat_ioctl(fd_, VIDIOC_REQBUFS, &r) == 0 && r.count == 2;
        for (unsigned i = 0; ok_ && i < 2; ++i) {
            buffers_[i].assign(f.fmt.pix.sizeimage, 0);
            ok_ = queue(i);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        ok_ = ok_ && plat_ioctl(fd_, VIDIOC_STREAMON, &type) == 0;
    }
    ~camera_fixture()
    {
        if (fd_ >= 0)
            plat_close(fd_);
        plat_set_backend(previous_);
        camera_.reset();
        sim_.reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    bool ok() const { return ok_; }

    // One frame painted, dequeued and queued again.
    bool frame()
    {
        if (!camera_->produce_frame())
            return false;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_USERPTR;
        return plat_ioctl(fd_, VIDIOC_DQBUF, &b) == 0 && queue(b.index);
    }

private:
    bool queue(unsigned index)
    {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_USERPTR;
        b.index = index;
        b.m.userptr = reinterpret_cast<unsigned long>(buffers_[index].data());
        b.length = static_cast<uint32_t>(buffers_[index].size());
        return plat_ioctl(fd_, VIDIOC_QBUF, &b) == 0;
    }

    std::filesystem::path root_;
    std::unique_ptr<sim_platform> sim_;
    plat_backend *previous_ = nullptr;
    std::shared_ptr<sim_camera> camera_;
    std::vector<uint8_t> buffers_[2];
    int fd_ = -1;
    bool ok_ = false;
};

// A frame of the moving bars, 1280 x 720, as it reaches the buffer.
void BM_SimCameraFrame(benchmark::State &state)
{
    camera_fixture camera;
    if (!camera.ok()) {
        state.SkipWithError("camera set-up failed");
        return;
    }
    for (auto _ : state) {
        if (!camera.frame()) {
            state.SkipWithError("no frame");
            return;
        }
    }
}
BENCHMARK(BM_SimCameraFrame)->Unit(benchmark::kMillisecond);

// The planes as kt9_app shows them idle on the SB panel: the 720-line
// picture in the middle, flipping between two frames of the moving bars;
// the OSD with a few opaque controls and a translucent box over the
// picture, transparent elsewhere.
struct idle_planes {
    std::vector<uint8_t> picture, osd, attr;
    sim_panel_planes planes;

    idle_planes()
    {
        const size_t frame_bytes = static_cast<size_t>(kW) * kH * 2;
        picture.resize(2 * frame_bytes);
        for (int n = 0; n < 2; ++n)
            for (int y = 0; y < kH; ++y)
                for (int p = 0; p < kW / 2; ++p) {
                    const int bar = ((p + 2 * n) % (kW / 2)) * 8 / (kW / 2);
                    const uint8_t luma = static_cast<uint8_t>(y >= 4 * n && y < 4 * n + 45 ? 235 : 180 - 20 * bar);
                    uint8_t *pair = &picture[n * frame_bytes + (static_cast<size_t>(y) * kW / 2 + p) * 4];
                    pair[0] = static_cast<uint8_t>(128 + 10 * bar);
                    pair[1] = pair[3] = luma;
                    pair[2] = static_cast<uint8_t>(128 - 10 * bar);
                }
        osd.assign(static_cast<size_t>(kW) * 800 * 2, 0);
        attr.assign(static_cast<size_t>(kW) * 800 / 2, 0);
        auto box = [&](int x0, int y0, int w, int h, uint16_t colour, int level) {
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) {
                    std::memcpy(&osd[(static_cast<size_t>(y) * kW + x) * 2], &colour, 2);
                    uint8_t &b = attr[(static_cast<size_t>(y) * kW + x) / 2];
                    b = (x & 1) ? static_cast<uint8_t>((b & 0xf0) | level)
                                : static_cast<uint8_t>((b & 0x0f) | level << 4);
                }
        };
        box(0, 0, kW, 40, 0x0000, 7);     // the bar above the picture
        box(0, 760, kW, 40, 0x0000, 7);   // and below
        box(1180, 8, 80, 24, 0xffff, 7);  // the battery
        box(40, 680, 300, 60, 0x18e3, 4); // a translucent notice
        planes.fb[1].mem = picture.data();
        planes.fb[1].capacity = picture.size();
        planes.fb[1].var.xres = planes.fb[1].var.xres_virtual = kW;
        planes.fb[1].var.yres = kH;
        planes.fb[1].var.yres_virtual = 2 * kH;
        planes.fb[1].var.bits_per_pixel = 16;
        planes.fb[1].y = 40;
        planes.fb[0].mem = osd.data();
        planes.fb[0].capacity = osd.size();
        planes.fb[0].var.xres = planes.fb[0].var.xres_virtual = kW;
        planes.fb[0].var.yres = planes.fb[0].var.yres_virtual = 800;
        planes.fb[0].var.bits_per_pixel = 16;
        planes.fb[2] = planes.fb[0];
        planes.fb[2].mem = attr.data();
        planes.fb[2].capacity = attr.size();
        planes.fb[2].var.bits_per_pixel = 4;
        planes.fb[3].blanked = true;
    }
};

// One frame of the panel thread: the planes read and what changed composed,
// turned as the SB panel hangs. moving 1: the bars move (every picture line
// changes); 0: nothing changes. screen: the FPGA's screen path the pictures
// pass, 0 as powered on; 1 as kt9_app leaves it idle (the BT.709 matrix, an
// identity screen LUT, the bypass on with a mask without regions); 2 the
// same with the split view's mask.
void BM_SimPanelFrame(benchmark::State &state)
{
    const bool moving = state.range(0) != 0;
    idle_planes idle;
    if (const int screen = static_cast<int>(state.range(1)); screen > 0) {
        std::vector<uint8_t> matrix(CMAT_PACKED_SIZE);
        cmat_pack(&CMAT_YCBCR709_TO_RGB, matrix.data());
        const std::vector<uint8_t> mask =
            screen == 2 ? screen_bypass_mask({{{0, 0}, {640, 800}}}) : screen_bypass_mask({});
        idle.planes.screen =
            std::make_shared<const sim_fpga_screen>(matrix, screen_wire_lut(screen_identity), true, mask);
    }
    sim_panel_composer composer(1280, 800);
    int frame = 0;
    for (auto _ : state) {
        if (moving) {
            frame ^= 1;
            idle.planes.fb[1].var.yoffset = static_cast<uint32_t>(frame * kH);
        }
        {
            std::lock_guard<std::mutex> d(sim_dma_lock());
            composer.take(idle.planes);
        }
        composer.compose(true);
        benchmark::DoNotOptimize(composer.frame().data());
    }
}
BENCHMARK(BM_SimPanelFrame)
    ->ArgNames({"moving", "screen"})
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
