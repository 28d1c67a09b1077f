// Video-input routing on the simulated MSP430 and FPGA: the IO registers and
// the FPGA's input and output modes for every input and output switch.
#include <gtest/gtest.h>

#include "app/video/video_io.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"
#include "sim_fixture.h"

namespace
{

// Brings up the MSP430, the FPGA and video_io in that order, and tears them down in reverse.
class video_io_test : public sim_test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(msp430_init(), 0);
        ASSERT_EQ(fpga_init(), 0);
        ASSERT_EQ(video_io_init(), 0);
    }
    void TearDown() override
    {
        video_io_uninit();
        fpga_uninit();
        msp430_uninit();
    }
};

TEST_F(video_io_test, RoutingTable)
{
    enum { SDI = VIDEO_IO_INPUT_SDI, SDI2, HDMI, COMPOSITE, WIRELESS, SDI_WIRELESS };
    enum { OFF = FPGA_OUTPUT_OFF, PASS = FPGA_OUTPUT_PASS, CONVERT = FPGA_OUTPUT_CONVERT };
    // Per case: the input and three output switches, the expected MSP430 registers 0x50 to 0x52,
    // the FPGA input in register 0x00, and the SDI and HDMI modes in bits 0-1 and 4-5 of register
    // 0x01.
    struct {
        int input;
        int hdmi_out, wireless_out, sdi_out;
        int io1, io2, io3;
        int fpga_input, sdi_mode, hdmi_mode;
    } cases[] = {
        // SDI with every output off.
        {SDI, 0, 0, 0, 0x18, 0x41, 0x00, FPGA_VIDEO_SDI, OFF, CONVERT},
        // HDMI with the SDI output on.
        {HDMI, 0, 0, 1, 0x01, 0xD1, 0x04, FPGA_VIDEO_HDMI, CONVERT, OFF},
        {HDMI, 1, 0, 0, 0x01, 0xD1, 0x00, FPGA_VIDEO_HDMI, OFF, PASS},
        {HDMI, 1, 1, 0, 0x01, 0xE1, 0x00, FPGA_VIDEO_HDMI, OFF, PASS},
        {SDI2, 0, 1, 1, 0x01, 0xE1, 0x04, FPGA_VIDEO_SDI2, PASS, CONVERT},
        {COMPOSITE, 0, 0, 0, 0x18, 0x41, 0x00, FPGA_VIDEO_CVBS, OFF, OFF},
        {COMPOSITE, 1, 0, 1, 0x01, 0xD1, 0x04, FPGA_VIDEO_CVBS, PASS, PASS},
        {WIRELESS, 0, 0, 0, 0x01, 0x91, 0x00, FPGA_VIDEO_HDMI, OFF, OFF},
        {WIRELESS, 1, 0, 0, 0x01, 0x91, 0x00, FPGA_VIDEO_HDMI, OFF, PASS},
        {WIRELESS, 0, 1, 1, 0x01, 0xA1, 0x04, FPGA_VIDEO_HDMI, CONVERT, PASS},
        {SDI_WIRELESS, 0, 0, 0, 0x18, 0x41, 0x02, FPGA_VIDEO_SDI, OFF, CONVERT},
        {SDI_WIRELESS, 0, 0, 1, 0x18, 0x41, 0x06, FPGA_VIDEO_SDI, PASS, CONVERT},
    };
    auto msp = sim_msp430_get(sim());
    auto fpga = sim_fpga_get(sim());
    // Cases run in sequence with no reset between them, so each row also shows that no earlier
    // setting leaks into the next path.
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " outputs hdmi " << c.hdmi_out << " wireless "
                                        << c.wireless_out << " sdi " << c.sdi_out);
        // Outputs first, then the input: every setter leaves the whole path
        // consistent, whatever the order.
        ASSERT_EQ(video_io_hdmi_output(c.hdmi_out), 0);
        ASSERT_EQ(video_io_wireless_output(c.wireless_out), 0);
        ASSERT_EQ(video_io_sdi_output(c.sdi_out), 0);
        ASSERT_EQ(video_io_set_input(c.input), 0);
        EXPECT_EQ(msp->reg(0x50), c.io1);
        EXPECT_EQ(msp->reg(0x51), c.io2);
        EXPECT_EQ(msp->reg(0x52), c.io3);
        EXPECT_EQ(fpga->reg(0x00), c.fpga_input);
        EXPECT_EQ(fpga->reg(0x01) & 0x3, c.sdi_mode);
        EXPECT_EQ((fpga->reg(0x01) >> 4) & 0x3, c.hdmi_mode);
        EXPECT_EQ(video_io_hdmi_output_get(), c.hdmi_out);
        EXPECT_EQ(video_io_wireless_output_get(), c.wireless_out);
    }
    // An out-of-range input and a negative select are both refused with -1.
    EXPECT_EQ(video_io_set_input(6), -1);
    EXPECT_EQ(video_io_select_input(-1), -1);
}

TEST_F(video_io_test, AFailedWriteIsReported)
{
    // With address 0x50 absent on the adapter, set_input reports -1, yet MSP430 register 0x50
    // still holds 0x18, as in the first routing row.
    sim_i2c_get_adapter(sim())->set_absent(0x50, true);
    EXPECT_EQ(video_io_set_input(VIDEO_IO_INPUT_SDI), -1);
    EXPECT_EQ(sim_msp430_get(sim())->reg(0x50), 0x18) << "the MSP430 part still went out";
}

} // namespace
