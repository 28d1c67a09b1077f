// kt9_app on the simulator with settings in its configuration file: every
// stored value reaches the simulated FPGA and MSP430 at start-up, bad values
// are kept within range, the picture routing shows on the panel, and what
// the program stores survives a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_session.h"

namespace
{

class features_process_test : public ::testing::Test
{
protected:
    std::string root() const { return app_.root(); }

    void start()
    {
        ASSERT_TRUE(app_.start()) << app_.log();
        // Up once every stored value has been applied (the last property of
        // the catalogue has its value).
        features_ = app_.ask("features", "property look_save_location '");
        ASSERT_NE(features_.find("property look_save_location '"), std::string::npos) << features_;
    }

    process_result stop()
    {
        process_result r = app_.stop();
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    int fpga_reg(int reg) { return app_.fpga_register(reg); }

    app_session app_;
    std::string features_;
};

TEST_F(features_process_test, StoredSettingsReachTheHardwareAndSurviveARestart)
{
    // A file with settings a user made, one that two inputs claim and one
    // output the selected input cannot drive, and values out of range.
    app_.write_unit_file("/media/flash/kt9.cnf", "!config.format_version: v2\n"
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
                                                 "opt.backlight: 1000\n");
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
    const std::string msp430 = app_.ask("msp430");
    EXPECT_NE(msp430.find("io: 18 41 00\n"), std::string::npos) << msp430;
    EXPECT_NE(msp430.find("level 65535\n"), std::string::npos) << msp430;

    // The panel shows the composite input's no-signal picture: its width,
    // the outermost columns that are not black, is 1018 pixels.
    ASSERT_EQ(app_.ask("camera signal off"), "signal off\n");
    auto width = [](const panel_shot &s) {
        int left = s.w, right = 0;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if ((s.at(x, y) & 0xe0e0e0) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        return right - left;
    };
    panel_shot shot;
    EXPECT_TRUE(app_.screenshot_until([&](const panel_shot &s) { return width(s) == 1018; }, &shot))
        << "the picture is " << width(shot) << " pixels wide";

    process_result first = stop();
    EXPECT_NE(first.out.find("comp: stored value 1000 of 'backlight' is out of range, using 100\n"), std::string::npos);
    // The store thread wrote what the program changed, and kept the rest.
    const std::string saved = app_.read_unit_file("/media/flash/kt9.cnf");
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
