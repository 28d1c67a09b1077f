// The picture path on the simulator: planes set up for 720p on the 1280 x
// 800 panel, the stepped camera and the display at hand, and the clock
// moved by the test.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <linux/fb.h>
#include <memory>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "app/video/video.h"
#include "brenmar/base/linked_list.h"
#include "brenmar/display/kt9_fb.h"
#include "brenmar/display/osdfb.h"
#include "panel_png.h"
#include "sim/models/sim_camera.h"
#include "sim/models/sim_display.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

class video_test : public sim_test
{
protected:
    static constexpr int kPictureW = 1280, kPictureH = 720;

    video_test() : sim_test(sim_clock::mode::manual) {}
    void SetUp() override
    {
        camera_ = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
        display_ = sim_display_of(sim());
        ASSERT_NE(camera_, nullptr);
        ASSERT_NE(display_, nullptr);
        ASSERT_EQ(kt9_fb_init({1280, 800}, {kPictureW, kPictureH}), 0);
    }
    void TearDown() override
    {
        with_clock_running([] { video_uninit(); });
        kt9_fb_uninit();
    }
    int shown_frame() { return static_cast<int>(display_->plane(1).var.yoffset) / kPictureH; }

    int pans() const { return display_->request_count(1, FBIOPAN_DISPLAY); }
    // The transfer thread waits in poll for a frame: it has taken the time
    // its wait began, so a move of the clock from now on ends that wait.
    bool waiting() { return camera_->get_status().done.empty() && sim().pollers() > 0; }
    // Waits until the transfer thread has shown a frame since `before` and
    // waits for the next.
    void settle(int before)
    {
        ASSERT_TRUE(eventually([&] { return pans() > before; }));
        ASSERT_TRUE(eventually([&] { return waiting(); }));
    }
    // Moves the clock by `ms` while the thread waits for a frame: with no
    // signal its wait ends and it shows a frame drawn at the new time.
    void pass_after_ms(int ms)
    {
        ASSERT_NO_FATAL_FAILURE(until_waiting());
        int before = pans();
        // One jump, so that the wait ends once.
        sim().clock().advance_ms(static_cast<uint64_t>(ms));
        run_clock_ms(0);
        // Passes without a frame keep a frame's time apart, measured from
        // the last one in this process: a thread of an earlier test on
        // another clock may leave that one "less than a frame ago". The
        // thread then sleeps out the rest (at most 16.667 ms) first.
        if (pans() == before)
            sim().clock().advance_ms(17);
        settle(before);
    }
    // Waits until the thread waits for a frame. One (re)started while the
    // clock ran may instead have made a pass without a frame and be
    // sleeping out the rest of that frame's time: moving the clock on ends
    // the sleep.
    void until_waiting()
    {
        run_clock_ms(0);
        if (!waiting()) {
            ASSERT_EQ(sim().clock().sleepers(), 1) << "neither waits for a frame nor sleeps";
            sim().clock().advance_ms(17);
            run_clock_ms(0);
        }
        ASSERT_TRUE(waiting());
    }
    // The camera delivers a frame and the thread handles it.
    void pass_with_frame()
    {
        ASSERT_NO_FATAL_FAILURE(until_waiting());
        int before = pans();
        ASSERT_TRUE(camera_->produce_frame());
        settle(before);
    }

    std::shared_ptr<sim_camera> camera_;
    std::shared_ptr<sim_display> display_;
};

// The picture path as the panel shows it: the OSD left fully transparent by
// a first redraw, and the panel read back from PNGs dumped over the control
// channel. With KT9_TEST_PNG_DIR set the PNGs are kept there, named after
// the test, for a person to look at.
class video_panel_fixture : public video_test
{
public:
    static constexpr int kPanelW = 1280, kPanelH = 800;

protected:
    void SetUp() override
    {
        video_test::SetUp();
        if (HasFatalFailure())
            return;
        // Nothing drawn yet: every pixel fully transparent. Its colour must
        // not reach the panel.
        std::vector<uint32_t> surface(static_cast<size_t>(kPanelW) * kPanelH, 0x00ff00ffu);
        rect_t all{{0, 0}, {kPanelW, kPanelH}};
        linked_list_t *dirty = linked_list_create();
        linked_list_append(dirty, &all);
        osdfb_render(surface.data(), dirty, 0, 0);
        linked_list_destroy(dirty);
    }

    // Dumps the frame sent to the panel over the control channel and reads
    // the PNG back. As composed, not as the mount turns it: no start-up ran
    // to turn the picture for a panel mounted upside down.
    void dump(std::vector<uint32_t> *panel)
    {
        std::string name = "/tmp/panel" + std::to_string(dumps_++) + ".png";
        ASSERT_EQ(sim_control_execute(sim(), "screenshot-raster " + name), "ok " + name + "\n");
        int w = 0, h = 0;
        ASSERT_TRUE(read_png(host(name), &w, &h, panel));
        ASSERT_EQ(w, kPanelW);
        ASSERT_EQ(h, kPanelH);
        if (const char *keep = getenv("KT9_TEST_PNG_DIR")) {
            const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
            std::error_code ec;
            std::filesystem::copy_file(host(name),
                                       std::string(keep) + "/" + test->test_suite_name() + "." + test->name() + "-" +
                                           std::to_string(dumps_ - 1) + ".png",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }

    int dumps_ = 0;
};
