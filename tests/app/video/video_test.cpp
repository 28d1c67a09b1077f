#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <linux/videodev2.h>
#include <thread>
#include <vector>

#include "app/scopes/overlays.h"
#include "app/video/video.h"
#include "app/video/videoin.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "sim/models/sim_camera.h"
#include "sim/models/sim_display.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"
#include "video_fixture.h"

namespace
{

constexpr int kW = 1280, kH = 720;
constexpr uint32_t kStudioBlack = 0x10801080u;

class capture_test : public sim_test
{
protected:
    capture_test() : sim_test(sim_clock::mode::manual) {}
    void SetUp() override
    {
        camera_ = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
        ASSERT_NE(camera_, nullptr);
        for (auto &f : frames_)
            f.assign(kW * kH / 2, 0);
        for (size_t i = 0; i < 4; ++i)
            ptrs_[i] = frames_[i].data();
    }
    int open(const char *input = "fpga", int standard = 1, int count = 3)
    {
        return videoin_open(input, kW, kH, standard, 0, ptrs_, count);
    }
    std::shared_ptr<sim_camera> camera_;
    std::vector<uint32_t> frames_[4];
    void *ptrs_[4] = {};
};

TEST_F(capture_test, OpenConfiguresTheDeviceInOrderAndStreams)
{
    int fd = open("fpga", 3);
    ASSERT_GE(fd, 0);
    std::vector<std::string> expected = {
        "VIDIOC_ENUMINPUT", "VIDIOC_S_INPUT 0", "VIDIOC_G_INPUT", "VIDIOC_S_STD",    "VIDIOC_G_STD",
        "VIDIOC_QUERYCAP",  "VIDIOC_G_FMT",     "VIDIOC_TRY_FMT", "VIDIOC_S_FMT",    "VIDIOC_REQBUFS",
        "VIDIOC_QBUF 0",    "VIDIOC_QBUF 1",    "VIDIOC_QBUF 2",  "VIDIOC_STREAMON",
    };
    EXPECT_EQ(camera_->journal(), expected);
    sim_camera::status s = camera_->get_status();
    EXPECT_TRUE(s.streaming);
    EXPECT_EQ(s.std, 0x0010000000000000ull);
    EXPECT_EQ(s.fmt.width, 1280u);
    EXPECT_EQ(s.fmt.height, 720u);
    EXPECT_EQ(s.fmt.pixelformat, static_cast<unsigned>(V4L2_PIX_FMT_UYVY));
    EXPECT_EQ(s.fmt.field, static_cast<unsigned>(V4L2_FIELD_INTERLACED));
    EXPECT_EQ(s.queued, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(frames_[1][100], kStudioBlack);
    EXPECT_EQ(frames_[3][100], 0u); // not a capture buffer

    // Frames arrive in queue order; a put gives the buffer back.
    ASSERT_TRUE(camera_->produce_frame());
    unsigned index = 9;
    int length = 0;
    struct timeval stamp {
    };
    ASSERT_EQ(videoin_get_frame(fd, &index, &length, &stamp), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(length, kW * kH * 2);
    EXPECT_NE(frames_[0][100], kStudioBlack);
    EXPECT_EQ(videoin_put_frame(fd, 0), 0);
    EXPECT_EQ(camera_->get_status().queued, (std::vector<unsigned>{1, 2, 0}));

    camera_->clear_journal();
    EXPECT_EQ(videoin_put_frame(fd, 3), -1);
    EXPECT_EQ(videoin_put_frame(fd, -1), -1);
    EXPECT_TRUE(camera_->journal().empty());

    videoin_close(fd);
    EXPECT_FALSE(camera_->get_status().streaming);
}

TEST_F(capture_test, OpenFailuresCloseTheDevice)
{
    struct {
        const char *name;
        std::function<void()> arrange;
        const char *input;
        int standard;
        int count;
        const char *message;
    } cases[] = {
        {"two buffers", [] {}, "FPGA", 1, 2, "need at least three buffers for camera operation\n\n"},
        {"standard 5", [] {}, "FPGA", 5, 3, "invalid camera standard\n\n"},
        {"unknown input", [] {}, "sdi", 1, 3, "unable to find video input device 'sdi'\n\n"},
        {"few granted", [this] { camera_->set_max_buffers(2); }, "Component", 1, 3,
         "not enough available buffers (2 < 3)\n\n"},
        {"streamon", [this] { camera_->fail_request(VIDIOC_STREAMON, EIO); }, "FPGA", 1, 3,
         "VIDIOC_STREAM 1: [5] Input/output error\n"},
        {"set input", [this] { camera_->fail_request(VIDIOC_S_INPUT, EBUSY); }, "FPGA", 1, 3,
         "is the video cable connected?\n"},
    };
    for (auto &c : cases) {
        camera_->set_max_buffers(16);
        c.arrange();
        log_.clear();
        EXPECT_EQ(open(c.input, c.standard, c.count), -1) << c.name;
        EXPECT_TRUE(log_.has(c.message)) << c.name;
        EXPECT_FALSE(camera_->get_status().open) << c.name;
    }
    EXPECT_GE(open("component", 1, 3), 0); // case does not matter
}

TEST_F(capture_test, MissingFramesSetNoSignalUntilOneArrives)
{
    int fd = open();
    ASSERT_GE(fd, 0);
    std::atomic<int> result{1};
    auto wait_in_thread = [&] {
        return std::thread([&] { result = videoin_get_frame(fd, nullptr, nullptr, nullptr); });
    };

    std::thread t = wait_in_thread();
    run_clock_ms(199);
    EXPECT_EQ(result, 1); // still waiting
    run_clock_ms(1);
    EXPECT_EQ(result, -1);
    t.join();
    EXPECT_EQ(videoin_is_nosync(), 1);

    // Without a signal the wait is 1 ms.
    result = 1;
    t = wait_in_thread();
    run_clock_ms(0);
    EXPECT_EQ(result, 1);
    run_clock_ms(1);
    EXPECT_EQ(result, -1);
    t.join();
    EXPECT_EQ(result, -1);

    camera_->produce_frame();
    EXPECT_EQ(videoin_get_frame(fd, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(videoin_is_nosync(), 0);
    videoin_close(fd);
}

TEST_F(capture_test, FrameDebuggingReportsGapsOnly)
{
    write_unit_file(sim_camera::kLockLostPath, "3\n");
    camera_->set_frame_ids(true);
    int fd = open();
    ASSERT_GE(fd, 0);
    videoin_frame_debug_set(1);
    camera_->produce_frame();
    ASSERT_EQ(videoin_get_frame(fd, nullptr, nullptr, nullptr), 0); // first: no previous stamp
    videoin_put_frame(fd, 0);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        sim().clock().advance_ns(16667000);
        camera_->produce_frame();
        unsigned index;
        ASSERT_EQ(videoin_get_frame(fd, &index, nullptr, nullptr), 0);
        videoin_put_frame(fd, static_cast<int>(index));
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    sim().clock().advance_ns(33333000);
    camera_->produce_frame();
    ASSERT_EQ(videoin_get_frame(fd, nullptr, nullptr, nullptr), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("camera frame issue detected\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   camera timestamp diff 33333 (us)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   frame id 0 = 4, expecting 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   lost lock = 3\n\n\n"), std::string::npos) << out;
    videoin_frame_debug_set(0);
    videoin_close(fd);
}

// Every byte of a captured frame is the camera's picture: the moving bars
// frame by frame, and a flat picture from a file of the unit.
TEST_F(capture_test, ACapturedFrameIsThePaintedPictureWhole)
{
    int fd = open();
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3; ++i) {
        const uint64_t number = camera_->get_status().frames;
        ASSERT_TRUE(camera_->produce_frame());
        unsigned index = 0;
        ASSERT_EQ(videoin_get_frame(fd, &index, nullptr, nullptr), 0);
        const std::vector<uint8_t> painted = camera_->picture(number);
        ASSERT_EQ(painted.size(), frames_[index].size() * 4);
        EXPECT_EQ(memcmp(frames_[index].data(), painted.data(), painted.size()), 0) << "frame " << number;
        videoin_put_frame(fd, static_cast<int>(index));
    }

    const uint32_t grey = 0x80708070; // U 0x70, Y 0x80, V 0x70, Y 0x80
    std::string flat(static_cast<size_t>(kW) * kH * 2, '\0');
    for (size_t i = 0; i < flat.size(); i += 4)
        memcpy(&flat[i], &grey, 4);
    write_unit_file("/media/sdcard/flat.uyvy", flat);
    // A user names the file by its path on the unit.
    ASSERT_EQ(sim_control_execute(sim(), "camera source /media/sdcard/flat.uyvy"), "source /media/sdcard/flat.uyvy\n");
    EXPECT_NE(sim_control_execute(sim(), "camera state").find("\nsource /media/sdcard/flat.uyvy\n"), std::string::npos);
    EXPECT_EQ(sim_control_execute(sim(), "camera source " + host("/media/sdcard/flat.uyvy")),
              "error: cannot use " + host("/media/sdcard/flat.uyvy") + ": cannot read " +
                  host(host("/media/sdcard/flat.uyvy")) + "\n")
        << "a path of this machine is a path under the root unless it says host:";
    write_unit_file("/media/sdcard/short.uyvy", flat.substr(4));
    EXPECT_EQ(sim_control_execute(sim(), "camera source /media/sdcard/short.uyvy"),
              "error: cannot use /media/sdcard/short.uyvy: " + std::to_string(flat.size() - 4) +
                  " bytes, which is no UYVY picture of 1280 x 720, 1280 x 800, 1024 x 768 or 1920 x 1080\n");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(camera_->produce_frame());
        unsigned index = 0;
        ASSERT_EQ(videoin_get_frame(fd, &index, nullptr, nullptr), 0);
        const auto &frame = frames_[index];
        auto odd = std::find_if(frame.begin(), frame.end(), [&](uint32_t w) { return w != grey; });
        EXPECT_EQ(odd, frame.end()) << "pixel pair " << (odd - frame.begin());
        videoin_put_frame(fd, static_cast<int>(index));
    }
    videoin_close(fd);
}

TEST(video_size_test, StandardsGiveThePlaneSize)
{
    struct {
        int standard, w, h;
    } cases[] = {{0, 1280, 800}, {1, 1280, 720}, {2, 1024, 768}, {3, 1280, 720}, {4, 1280, 720}, {7, 1280, 800}};
    for (auto &c : cases) {
        rect_size_t s{};
        video_standard_size(&s, c.standard);
        EXPECT_EQ(s.w, c.w) << c.standard;
        EXPECT_EQ(s.h, c.h) << c.standard;
    }
}

TEST_F(video_test, LiveFramesArePannedInAndRequeuedAfterTheNext)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    EXPECT_EQ(camera_->get_status().buffers, 3u); // 6 frames: 3 capture, 3 spare
    camera_->clear_journal();
    video_enable(1);
    for (unsigned k = 0; k < 5; ++k) {
        ASSERT_TRUE(camera_->produce_frame()) << k;
        unsigned buffer = k % 3;
        ASSERT_TRUE(eventually([&] { return camera_->get_status().done.empty() && shown_frame() == int(buffer); }))
            << k;
        // The frame on screen stays out of the driver; the one before is back.
        ASSERT_TRUE(eventually([&] { return camera_->get_status().queued.size() == 2; })) << k;
        std::vector<unsigned> q = camera_->get_status().queued;
        EXPECT_EQ(std::count(q.begin(), q.end(), buffer), 0) << k;
    }
    // Buffer 0 went back only after buffer 1 had been taken for the screen.
    std::vector<std::string> j = camera_->journal();
    auto at = [&](const std::string &s) { return std::find(j.begin(), j.end(), s) - j.begin(); };
    EXPECT_LT(at("VIDIOC_DQBUF 1"), at("VIDIOC_QBUF 0"));
    with_clock_running([] { video_enable(0); });
    EXPECT_FALSE(log_.has("video: already stopped\n"));
}

TEST_F(video_test, NoSignalCyclesTheSpareFrames)
{
    camera_->set_signal(false);
    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_enable(1);
    std::vector<int> shown;
    for (int step = 0; step < 2000 && shown.size() < 5; ++step) {
        run_clock_ms(1);
        int f = shown_frame();
        if (display_->plane(1).var.yoffset != 0 && (shown.empty() || shown.back() != f))
            shown.push_back(f);
    }
    // The cursor starts on the first spare and moves before each drawing.
    EXPECT_EQ(shown, (std::vector<int>{4, 5, 3, 4, 5}));
    with_clock_running([] { video_enable(0); });
}

// With frame debugging on, the first pass prints the histograms. Without a
// signal no frame came, so there is no hold time to count.
TEST_F(video_test, PassesWithoutAFrameAddNoHoldTime)
{
    camera_->set_signal(false);
    ASSERT_EQ(video_init("FPGA", 1), 0);
    videoin_frame_debug_set(1);
    testing::internal::CaptureStdout();
    video_enable(1);
    bool shown = false;
    for (int step = 0; step < 2000 && !shown; ++step) {
        run_clock_ms(1);
        shown = pans() > 0;
    }
    with_clock_running([] { video_enable(0); });
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    videoin_frame_debug_set(0);
    ASSERT_TRUE(shown);
    EXPECT_NE(out.find("frame hold count 0 "), std::string::npos) << out;
    EXPECT_EQ(out.find("frame hold time"), std::string::npos) << out;
}

TEST_F(video_test, ColourBarsHoldOneSpareFrameUntilAFlip)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    EXPECT_EQ(video_color_bars_enable(1), 0);
    EXPECT_TRUE(log_.has("video: already stopped\n"));
    EXPECT_TRUE(log_.has("video: not enabled\n"));
    video_enable(1);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NO_FATAL_FAILURE(pass_with_frame()) << k;
        EXPECT_EQ(camera_->get_status().queued.size(), 3u) << k; // the frame went straight back
        EXPECT_EQ(shown_frame(), 4) << k;                        // the first spare after the cursor's start
    }
    uint32_t *plane = static_cast<uint32_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, nullptr, nullptr, nullptr));
    const uint32_t *bars = plane + static_cast<size_t>(4) * kW * kH / 2;
    EXPECT_EQ(bars[0], 0x68806880u);  // grey side of band 0
    EXPECT_EQ(bars[82], 0xb480b480u); // then white

    // The restarted thread may be sleeping out a pass without a frame when
    // the clock stops: the frame alone would not wake it.
    with_clock_running([] { EXPECT_EQ(video_image_flip(1, 0), 0); });
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    ASSERT_EQ(shown_frame(), 5);
    const uint32_t *flipped = plane + static_cast<size_t>(5) * kW * kH / 2;
    EXPECT_EQ(flipped[kW / 2 - 1 - 82], 0xb480b480u);
    with_clock_running([] { video_enable(0); });
}

TEST_F(video_test, UninitLeavesNoBarsOrFlipsForTheNextInit)
{
    ASSERT_EQ(video_init("FPGA", 1), 0);
    EXPECT_EQ(video_image_flip(1, 0), 0);
    EXPECT_EQ(video_color_bars_enable(1), 0);
    with_clock_running([] { EXPECT_EQ(video_uninit(), 0); });

    ASSERT_EQ(video_init("FPGA", 1), 0);
    video_enable(1);
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    EXPECT_EQ(shown_frame(), 0); // live: buffer 0 on screen, out of the driver
    EXPECT_EQ(camera_->get_status().queued, (std::vector<unsigned>{1, 2}));

    with_clock_running([] { EXPECT_EQ(video_color_bars_enable(1), 0); });
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    ASSERT_GE(shown_frame(), 3);
    uint32_t *plane = static_cast<uint32_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, nullptr, nullptr, nullptr));
    const uint32_t *bars = plane + static_cast<size_t>(shown_frame()) * kW * kH / 2;
    EXPECT_EQ(bars[82], 0xb480b480u); // white where it belongs: not mirrored
    with_clock_running([] { video_enable(0); });
}

// A scope shown over the picture. Its thread can be held at the end of a
// pass (the pan of its plane waits), still holding the frame it read: on
// the unit a scope takes longer than a frame.
class video_scope_test : public video_test
{
protected:
    static constexpr int kScopePlane = 3;
    void SetUp() override
    {
        video_test::SetUp();
        if (HasFatalFailure())
            return;
        // The scopes find their backgrounds from the program's folder.
        plat_chdir("/kt9/app");
        ASSERT_EQ(video_init("FPGA", 1), 0);
        ASSERT_EQ(overlays_init(), 0);
        ASSERT_EQ(overlays_show(OVERLAY_HISTOGRAM), 0);
    }
    void TearDown() override
    {
        display_->hold_pans(kScopePlane, false);
        overlays_uninit();
        video_test::TearDown();
    }
    const uint8_t *frame(int index)
    {
        const auto *base = static_cast<const uint8_t *>(kt9_fb_memory(FB_VIDEO_0, nullptr, nullptr, nullptr, nullptr));
        return base + static_cast<size_t>(index) * kW * kH * 2;
    }
    // The first live frame shown, and the scope held at the end of its
    // pass over it.
    void scope_holds_first_frame()
    {
        display_->hold_pans(kScopePlane, true);
        video_enable(1);
        ASSERT_NO_FATAL_FAILURE(pass_with_frame());
        ASSERT_EQ(shown_frame(), 0);
        ASSERT_TRUE(eventually([&] { return display_->pans_waiting(kScopePlane) == 1; }));
        ASSERT_TRUE(overlays_frame_in_use(0));
    }
    size_t queued(unsigned buffer)
    {
        std::vector<unsigned> q = camera_->get_status().queued;
        return static_cast<size_t>(std::count(q.begin(), q.end(), buffer));
    }
};

// While the scope reads buffer 0, frames pass (each buffer but that one
// goes round): buffer 0 stays out of the driver, so nothing is written
// into it under the scope. It goes back at the first pass after the scope
// let go.
TEST_F(video_scope_test, AFrameTheScopeReadsStaysOutOfTheCaptureUntilItLetsGo)
{
    ASSERT_NO_FATAL_FAILURE(scope_holds_first_frame());
    const std::vector<uint8_t> read(frame(0), frame(0) + static_cast<size_t>(kW) * kH * 2);

    for (int k = 1; k <= 4; ++k) {
        ASSERT_NO_FATAL_FAILURE(pass_with_frame()) << k;
        EXPECT_NE(shown_frame(), 0) << k;
        EXPECT_EQ(queued(0), 0u) << k;
        EXPECT_EQ(camera_->get_status().queued.size(), 1u) << k; // the two others take turns
    }
    EXPECT_TRUE(std::equal(read.begin(), read.end(), frame(0))) << "the frame changed under the scope";

    display_->hold_pans(kScopePlane, false);
    ASSERT_TRUE(eventually([&] { return !overlays_frame_in_use(0); }));
    EXPECT_EQ(queued(0), 0u) << "given back by the transfer thread, at its next pass";
    ASSERT_NO_FATAL_FAILURE(pass_with_frame());
    EXPECT_EQ(queued(0), 1u);
    with_clock_running([] { video_enable(0); });
}

// An image flip reopens the capture, which hands every buffer to the
// driver: it waits for the scope to let go of the frame it reads, so that
// no picture is written into it under the scope.
TEST_F(video_scope_test, AFlipWaitsForTheScopeToLetGoOfItsFrame)
{
    ASSERT_NO_FATAL_FAILURE(scope_holds_first_frame());
    const std::vector<uint8_t> read(frame(0), frame(0) + static_cast<size_t>(kW) * kH * 2);
    camera_->clear_journal();

    std::atomic<bool> flipped{false};
    std::thread flip([&] {
        EXPECT_EQ(video_image_flip(1, 0), 0);
        flipped = true;
    });
    // The transfer thread stops at the end of its wait for a frame. Each
    // step ends with every thread settled: once it has gone, the flip has
    // gone as far as it can while the scope holds the frame.
    bool stopped = false;
    for (int ms = 0; ms < 1000 && !stopped; ++ms) {
        run_clock_ms(1);
        stopped = sim().pollers() == 0 && sim().clock().sleepers() == 0;
    }
    EXPECT_TRUE(stopped) << "the transfer thread did not stop";
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(camera_->journal().empty()) << camera_->journal().front();
    EXPECT_EQ(queued(0), 0u);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), frame(0))) << "the frame changed under the scope";

    display_->hold_pans(kScopePlane, false);
    flip.join();
    EXPECT_TRUE(flipped);
    std::vector<std::string> j = camera_->journal();
    EXPECT_NE(std::find(j.begin(), j.end(), "VIDIOC_STREAMOFF"), j.end());
    EXPECT_EQ(queued(0), 1u) << "every buffer back with the new capture";
    with_clock_running([] { video_enable(0); });
}

// Without a signal the spare frames take turns for the no-signal picture;
// the one the scope reads is passed over until it lets go.
TEST_F(video_scope_test, ASpareFrameTheScopeReadsIsNotDrawnInto)
{
    camera_->set_signal(false);
    display_->hold_pans(kScopePlane, true);
    video_enable(1);
    // The first wait ends without a frame: the first spare is drawn.
    ASSERT_NO_FATAL_FAILURE(pass_after_ms(200));
    ASSERT_TRUE(eventually([&] { return display_->pans_waiting(kScopePlane) == 1; }));
    const int read = shown_frame();
    ASSERT_TRUE(overlays_frame_in_use(read));

    std::vector<int> shown;
    for (int k = 0; k < 4; ++k) {
        ASSERT_NO_FATAL_FAILURE(pass_after_ms(17)) << k;
        shown.push_back(shown_frame());
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), read), 0) << "drawn into while the scope read it";
    for (int f : shown)
        EXPECT_GE(f, 3) << "a spare frame";

    display_->hold_pans(kScopePlane, false);
    ASSERT_TRUE(eventually([&] { return !overlays_frame_in_use(read); }));
    shown.clear();
    for (int k = 0; k < 3; ++k) {
        ASSERT_NO_FATAL_FAILURE(pass_after_ms(17)) << k;
        shown.push_back(shown_frame());
    }
    // The scope now holds other spares in turn: the one let go is drawn
    // again at least once in three passes.
    EXPECT_GE(std::count(shown.begin(), shown.end(), read), 1) << "in turn again";
    with_clock_running([] { video_enable(0); });
}

TEST_F(video_test, FrameCountAndStartRules)
{
    EXPECT_EQ(video_color_bars_enable(1), -1);
    EXPECT_EQ(video_image_flip(0, 0), -1);
    video_enable(1);
    EXPECT_EQ(video_uninit(), 0);
    EXPECT_EQ(log_.count("video not initialized\n"), 4);

    ASSERT_EQ(video_init("FPGA", 1), 0);
    EXPECT_EQ(video_init("FPGA", 1), 0);
    EXPECT_TRUE(log_.has("video: already initialized\n"));
    video_enable(1);
    video_enable(1);
    EXPECT_TRUE(log_.has("video: already started\n"));
    with_clock_running([] { video_enable(0); });
    with_clock_running([] { EXPECT_EQ(video_uninit(), 0); });
}

} // namespace
