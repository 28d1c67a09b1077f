// kt9_app on the simulator with settings in its configuration file: every
// stored value reaches the simulated FPGA and MSP430 at start-up, bad values
// are kept within range, the picture routing shows on the panel, and what
// the program stores survives a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "panel_png.h"
#include "sim_fixture.h"

namespace fs = std::filesystem;

namespace
{

class features_process_test : public ::testing::Test
{
protected:
    std::string root() const { return dir_.path() + "/root"; }

    void start()
    {
        app_ = std::make_unique<child_process>(std::vector<std::string>{KT9_APP_PATH, "--console"},
                                               std::vector<std::string>{"KT9_SIM_ROOT=" + root()});
        ASSERT_TRUE(app_->wait_for_path(root() + "/tmp/kt9-event"));
        ASSERT_TRUE(app_->wait_for_path(root() + "/.sim/control"));
        // Up once every stored value has been applied (the last property of
        // the catalogue has its value).
        ASSERT_TRUE(answer_until("features", "property look_save_location '", &features_));
    }

    // Sends a control command until its answer holds `wanted` (the program
    // answers in its own time); the answer goes to *out.
    bool answer_until(const std::string &command, const std::string &wanted, std::string *out)
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::string marker = "> " + command + "\n";
            const size_t before = read_host_file(root() + "/.sim/control.out").size();
            int fd = open((root() + "/.sim/control").c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const std::string line = command + "\n";
                EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
                close(fd);
            }
            for (int i = 0; i < 50; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                const std::string all = read_host_file(root() + "/.sim/control.out");
                const size_t at = all.find(marker, before);
                if (at == std::string::npos)
                    continue;
                const size_t next = all.find("\n> ", at + marker.size());
                *out = all.substr(at + marker.size(),
                                  next == std::string::npos ? std::string::npos : next + 1 - at - marker.size());
                if (out->find(wanted) != std::string::npos)
                    return true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    process_result stop()
    {
        int fd = open((root() + "/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, "exit\n", 5), 5);
        close(fd);
        process_result r = app_->finish();
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    // A register of the simulated FPGA from the "fpga regs" view.
    int fpga_reg(int reg)
    {
        std::string regs;
        EXPECT_TRUE(answer_until("fpga regs", "70:", &regs));
        char row[8];
        snprintf(row, sizeof(row), "%02x:", reg & 0xf0);
        const size_t at = regs.find(row);
        if (at == std::string::npos)
            return -1;
        return std::stoi(regs.substr(at + 4 + 3 * (reg & 0x0f), 2), nullptr, 16);
    }

    temp_dir dir_;
    std::unique_ptr<child_process> app_;
    std::string features_;
};

TEST_F(features_process_test, StoredSettingsReachTheHardwareAndSurviveARestart)
{
    fs::create_directories(root() + "/media/flash");
    // A file with settings a user made, one that two inputs claim and one
    // output the selected input cannot drive, and values out of range.
    std::ofstream(root() + "/media/flash/kt9.cnf") << "!config.format_version: v2\n"
                                                      "!config.user_tag: kt9-config-v3\n"
                                                      "opt.input.sdi_on: 1\n"
                                                      "opt.input.hdmi_on: 0\n"
                                                      "opt.input.composite_on: 1\n"
                                                      "opt.output.hdmi_on: 1\n"
                                                      "opt.zebra1.on: 1\n"
                                                      "opt.zebra1.lower_limit: -7\n"
                                                      "opt.zebra1.upper_limit: 50\n"
                                                      "opt.guide.safe.on: 1\n"
                                                      "opt.guide.safe.setting: '85'\n"
                                                      "opt.guide.safe.color: '0x0000d9'\n"
                                                      "opt.guide.safe.opacity: 10\n"
                                                      "opt.backlight: 1000\n";
    start();
    for (const char *line :
         {"function input_sdi value 0 state off\n", "function input_composite value 1 state on\n",
          "function output_hdmi value 0 state off\n", "function zebra1 value 1 state on\n",
          "property zebra1_lower_limit -7\n", "property safe_opacity 25\n", "property backlight 100\n"})
        EXPECT_NE(features_.find(line), std::string::npos) << line << features_;

    EXPECT_EQ(fpga_reg(0x00), 0x80) << "composite input";
    EXPECT_EQ(fpga_reg(0x01), 0x00) << "both outputs off";
    EXPECT_EQ(fpga_reg(0x41) & 0x01, 1) << "zebra 1";
    EXPECT_EQ(fpga_reg(0x4c), 1) << "-7 %";
    EXPECT_EQ(fpga_reg(0x4b), 126) << "50 %";
    EXPECT_EQ(fpga_reg(0x40) & 0x02, 2) << "safe area";
    EXPECT_EQ(fpga_reg(0x43), 5 | (4 << 3)) << "85 %, blue";
    EXPECT_EQ((fpga_reg(0x46) >> 2) & 0x3, 3) << "25 %";
    std::string msp430;
    ASSERT_TRUE(answer_until("msp430", "io: ", &msp430));
    EXPECT_NE(msp430.find("io: 18 41 00\n"), std::string::npos) << msp430;
    EXPECT_NE(msp430.find("level 65535\n"), std::string::npos) << msp430;

    // The panel shows the composite input's no-signal picture.
    std::string reply;
    ASSERT_TRUE(answer_until("camera signal off", "signal off", &reply));
    int w = 0, h = 0, left = 0, right = 0;
    std::vector<uint32_t> px;
    for (int attempt = 0; attempt < 50 && right - left != 1018; ++attempt) {
        const std::string shot = "/tmp/nosignal" + std::to_string(attempt) + ".png";
        ASSERT_TRUE(answer_until("screenshot " + shot, "ok", &reply));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!read_png(root() + shot, &w, &h, &px))
            continue;
        // The picture's width: its outermost columns that are not black.
        left = w, right = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((px[static_cast<size_t>(y) * w + x] & 0xe0e0e0) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
    }
    EXPECT_EQ(right - left, 1018) << "the composite no-signal picture is 1018 pixels wide";

    process_result first = stop();
    EXPECT_NE(first.out.find("comp: stored value 1000 of 'backlight' is out of range, using 100\n"), std::string::npos);
    // The store thread wrote what the program changed, and kept the rest.
    const std::string saved = read_host_file(root() + "/media/flash/kt9.cnf");
    for (const char *line : {"opt.input.sdi_on: 0\n", "opt.input.composite_on: 1\n", "opt.output.hdmi_on: 0\n",
                             "opt.zebra1.lower_limit: -7\n", "opt.guide.safe.setting: '85'\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;

    start();
    for (const char *line : {"function input_composite value 1 state on\n", "property zebra1_lower_limit -7\n",
                             "property safe_color '0x0000d9'\n"})
        EXPECT_NE(features_.find(line), std::string::npos) << line << features_;
    EXPECT_EQ(fpga_reg(0x4c), 1);
    stop();
}

} // namespace
