// kt9_app on the simulator with its FPGA: the revision at start-up and the
// recovery image.
#include <gtest/gtest.h>

#include <string>

#include "app_session.h"

namespace
{

// Runs the program until it is up, then ends it through the event pipe;
// gives its console output.
std::string run_app(const std::string &fpga_conf)
{
    app_session app;
    app.write_unit_file("/.sim/fpga.conf", fpga_conf);
    EXPECT_TRUE(app.start()) << app.log();
    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out + r.err;
}

TEST(kt9_app_fpga_test, StartUpLogsTheRevision)
{
    std::string out = run_app("revision 3.4.5\n");
    EXPECT_NE(out.find("hw init: FPGA...\n"), std::string::npos) << out;
    EXPECT_NE(out.find("h/w version: image processor: '3.4.5'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("subsystem init: wireless..\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FPGA init failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("recovery mode"), std::string::npos) << out;
}

TEST(kt9_app_fpga_test, TheGoldenImageIsReported)
{
    std::string out = run_app("revision 3.4.5\ngolden 1\n");
    EXPECT_NE(out.find("h/w version: image processor: '131.4.5'\n"), std::string::npos) << out;
    const size_t ready = out.find("KT9 app ready");
    const size_t recovery = out.find("fpga running in recovery mode\n");
    ASSERT_NE(recovery, std::string::npos) << out;
    EXPECT_GT(recovery, ready);
}

// In development mode its notice comes first; the recovery notice follows
// once it is dismissed, not refused while it is up.
TEST(kt9_app_fpga_test, InDevelopmentModeTheRecoveryNoticeFollowsItsNotice)
{
    app_session app;
    app.write_unit_file("/.sim/fpga.conf", "revision 3.4.5\ngolden 1\n");
    ASSERT_TRUE(app.start({"--console", "-d", "-e"})) << app.log();
    ASSERT_TRUE(app.wait_for_log("confirm_ctrl: presenting \"Development Mode\"")) << app.log();
    ASSERT_TRUE(app.wait_for_log("fpga running in recovery mode\n")) << app.log();
    EXPECT_EQ(app.log_count("presenting \"The Image Engine is running in recovery mode.\""), 0) << app.log();
    app.event("push");
    app.advance_ms(100);
    app.event("release");
    EXPECT_TRUE(app.wait_for_log("confirm_ctrl: presenting \"The Image Engine is running in recovery mode.\": "
                                 "\"Please perform a firmware upgrade.\""))
        << app.log();
    EXPECT_EQ(app.log_count("already presenting"), 0) << app.log();
    process_result r = app.stop();
    EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
