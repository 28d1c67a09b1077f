// The sync helpers on the simulated clock, with the real capture telling
// whether a signal arrives: the SDI helper's alternation with its growing
// dwell, a lock ending it, and the HDMI output pulse.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "app/features/compctrl.h"
#include "app/video/video.h"
#include "app/video/video_io.h"
#include "app/video/videoin.h"
#include "app/video/videoin_sync_helper.h"
#include "brenmar/devices/fpga.h"
#include "features_fixture.h"
#include "sim/models/sim_camera.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_i2c.h"

namespace
{

constexpr int kFrameW = 1280, kFrameH = 720;

class videoin_sync_helper_test : public features_test
{
protected:
    void SetUp() override
    {
        // The FPGA alone: the MSP430's event thread would move the
        // auto-advancing clock under the timelines below.
        ASSERT_EQ(fpga_init(), 0);
        start_config(HW_MODEL_HB);
        ASSERT_EQ(tasks_init(), 0);
        ASSERT_EQ(video_io_init(), 0);
        start_controller();
        compctrl_init_components();
        camera_ = std::dynamic_pointer_cast<sim_camera>(sim().find_device(sim_camera::kPath));
        ASSERT_NE(camera_, nullptr);
        for (auto &f : frames_)
            f.assign(static_cast<size_t>(kFrameW) * kFrameH / 2, 0);
        void *frames[3] = {frames_[0].data(), frames_[1].data(), frames_[2].data()};
        fd_ = videoin_open("fpga", kFrameW, kFrameH, 1, 0, frames, 3);
        ASSERT_GE(fd_, 0);
        video_force_nosync(0);
    }
    void TearDown() override
    {
        video_force_nosync(0);
        videoin_sync_helper_uninit();
        videoin_close(fd_);
        video_io_uninit();
        tasks_uninit();
        fpga_uninit();
    }
    // The capture waits for a frame that does not come: no signal.
    void lose_signal()
    {
        unsigned index = 0;
        ASSERT_EQ(videoin_get_frame(fd_, &index, nullptr, nullptr), -1);
        ASSERT_EQ(videoin_is_nosync(), 1);
    }
    void gain_signal()
    {
        ASSERT_TRUE(camera_->produce_frame());
        unsigned index = 0;
        ASSERT_EQ(videoin_get_frame(fd_, &index, nullptr, nullptr), 0);
        ASSERT_EQ(videoin_is_nosync(), 0);
        videoin_put_frame(fd_, static_cast<int>(index));
    }
    // Moves the clock in `step` ms steps for `ms`, running the tasks after
    // each step.
    void pass(int ms, int step)
    {
        for (int t = 0; t < ms; t += step) {
            sim().clock().advance_ms(static_cast<uint64_t>(step));
            tasks_run();
        }
    }
    uint32_t now() { return static_cast<uint32_t>(sim().clock().now_ns() / 1000000); }
    // The helper's log lines about SDI.
    std::vector<std::string> sdi_lines() const
    {
        std::vector<std::string> out;
        for (auto &l : log_.lines())
            if (l.rfind("vidin-sync-helper: sdi nosync: ", 0) == 0)
                out.push_back(l.substr(31));
        return out;
    }

    std::shared_ptr<sim_camera> camera_;
    std::vector<uint32_t> frames_[3]; // UYVY pairs
    int fd_ = -1;
};

TEST_F(videoin_sync_helper_test, SdiWithoutSignalAlternatesWithAGrowingDwell)
{
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    lose_signal();
    ASSERT_EQ(videoin_sync_helper_init(), 0);
    EXPECT_EQ(videoin_sync_helper_init(), -1);
    EXPECT_TRUE(log_.has("vidin-sync-helper: already initialized\n"));
    auto fpga = sim_fpga_get(sim());

    // The FPGA input at each 50 ms step: 600 ms on SDI, then 100 ms on HDMI
    // and back, each time a little longer on SDI.
    std::vector<std::pair<uint32_t, int>> switches; // time, input register
    const uint32_t start = now();
    int input = fpga->reg(0x00);
    for (int i = 0; i < 80; ++i) {
        pass(50, 50);
        if (fpga->reg(0x00) != input) {
            input = fpga->reg(0x00);
            switches.emplace_back(now() - start, input);
        }
    }
    const std::vector<std::pair<uint32_t, int>> expected = {
        {700, 16}, {850, 1}, {1500, 16}, {1650, 1}, {2350, 16}, {2500, 1}, {3250, 16}, {3400, 1},
    };
    EXPECT_EQ(switches, expected);
    const std::vector<std::string> lines = {
        "start (waiting for 600ms)\n",      "switching to hdmi for 100ms\n",
        "switching to sdi for 600ms (1)\n", "switching to hdmi again for 100ms\n",
        "switching to sdi for 650ms (2)\n", "switching to hdmi again for 100ms\n",
        "switching to sdi for 700ms (3)\n", "switching to hdmi again for 100ms\n",
        "switching to sdi for 750ms (4)\n",
    };
    EXPECT_EQ(sdi_lines(), lines);

    // The dwell stops growing at 5000 ms.
    pass(400000, 50);
    std::regex dwell("switching to sdi for ([0-9]+)ms \\(([0-9]+)\\)\n");
    int longest = 0, at_longest = 0;
    for (auto &l : sdi_lines()) {
        std::smatch m;
        if (std::regex_match(l, m, dwell)) {
            longest = std::max(longest, std::stoi(m[1]));
            at_longest += std::stoi(m[1]) == 5000;
        }
    }
    EXPECT_EQ(longest, 5000);
    EXPECT_GE(at_longest, 2);
}

TEST_F(videoin_sync_helper_test, ALockEndsTheSearchAndSayHowLongItTook)
{
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    lose_signal();
    ASSERT_EQ(videoin_sync_helper_init(), 0);
    // While it searches, the no-signal picture stays up over the other
    // input's frames.
    pass(50, 50);
    EXPECT_EQ(video_nosync_forced(), 1);
    pass(850, 50); // HDMI at 700, back on SDI at 850
    ASSERT_EQ(sim_fpga_get(sim())->reg(0x00), 1);
    EXPECT_EQ(video_nosync_forced(), 1);
    gain_signal();
    log_.clear();
    pass(50, 50);
    EXPECT_EQ(sdi_lines(), std::vector<std::string>{"sync took 900ms\n\n"});
    EXPECT_EQ(video_nosync_forced(), 0) << "the locked input's frames are shown";
    pass(5000, 50);
    EXPECT_EQ(sdi_lines().size(), 1u) << "no more switching while locked";
    EXPECT_EQ(sim_fpga_get(sim())->reg(0x00), 1);
}

TEST_F(videoin_sync_helper_test, SwitchingTheSdiInputOffStopsTheHelper)
{
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    lose_signal();
    ASSERT_EQ(videoin_sync_helper_init(), 0);
    pass(750, 50); // on HDMI now
    ASSERT_EQ(sim_fpga_get(sim())->reg(0x00), 16);
    ASSERT_EQ(switch_func("input_sdi", 0), 0);
    log_.clear();
    pass(3000, 50);
    EXPECT_TRUE(sdi_lines().empty());
    EXPECT_EQ(sim_fpga_get(sim())->reg(0x00), 16) << "left where the last step put it";
    // On again, the search starts from the beginning.
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    pass(50, 50);
    EXPECT_EQ(sdi_lines(), std::vector<std::string>{"start (waiting for 600ms)\n"});
}

TEST_F(videoin_sync_helper_test, HdmiWithoutSignalPulsesTheOutput)
{
    ASSERT_EQ(switch_func("input_hdmi", 1), 0);
    auto bus = sim_i2c_get_adapter(sim());
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored ? "output on" : "output off");
        ASSERT_EQ(switch_func("output_hdmi", stored), 0);
        videoin_sync_helper_uninit();
        gain_signal();
        ASSERT_EQ(videoin_sync_helper_init(), 0);
        pass(1000, 100);
        lose_signal(); // the clock moved by the capture's 200 ms wait
        log_.clear();
        bus->clear_log();

        // Pulses at least 2500 ms apart, each ending in the stored switch.
        std::vector<uint32_t> pulses;
        const uint32_t start = now();
        for (int i = 0; i < 80; ++i) {
            const int before = log_.count("vidin-sync-helper: temp hdmi out enable\n");
            const uint32_t t = now();
            pass(100, 100);
            if (log_.count("vidin-sync-helper: temp hdmi out enable\n") > before)
                pulses.push_back(t + 100 - start);
        }
        ASSERT_GE(pulses.size(), 2u);
        for (size_t i = 1; i < pulses.size(); ++i) {
            EXPECT_GE(pulses[i] - pulses[i - 1], 2500u);
            EXPECT_LE(pulses[i] - pulses[i - 1], 2600u);
        }
        EXPECT_EQ((sim_fpga_get(sim())->reg(0x01) >> 4) & 0x3, stored ? FPGA_OUTPUT_PASS : FPGA_OUTPUT_OFF);
        // Each pulse: off, on, and back off when the switch is off.
        std::vector<std::string> writes;
        for (auto &line : bus->log_text(0x50))
            if (line.rfind("W 50: 01 ", 0) == 0)
                writes.push_back(line.substr(9));
        std::vector<std::string> one =
            stored ? std::vector<std::string>{"00", "10"} : std::vector<std::string>{"00", "10", "00"};
        ASSERT_GE(writes.size(), one.size());
        EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + static_cast<long>(one.size())), one);
    }
}

TEST_F(videoin_sync_helper_test, WithASignalNothingHappens)
{
    ASSERT_EQ(switch_func("input_hdmi", 1), 0);
    gain_signal();
    ASSERT_EQ(videoin_sync_helper_init(), 0);
    pass(6000, 100);
    EXPECT_FALSE(log_.has("vidin-sync-helper: temp hdmi out enable\n"));
    EXPECT_TRUE(sdi_lines().empty());
}

} // namespace
