/*
 * Tests the simulated MSP430: its interrupt line as a sysfs-style GPIO value file, the text
 * control commands that check their arguments and set registers, and power-on registers read from
 * a configuration file. The fixture's two helpers poll a value file without waiting and reread it
 * from its start. The interrupt test depends on call order: the edge must be set to rising before
 * a change is reported, and reading the input register over I2C lowers the line again.
 */
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>

#include "brenmar/base/platform.h"
#include "sim/models/sim_gpio.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_msp430.h"
#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

class sim_msp430_test : public sim_test
{
protected:
    short poll_now(int fd)
    {
        // A zero timeout makes the poll return at once.
        pollfd p{fd, POLLPRI, 0};
        // Returns 0 when poll reports nothing ready or fails.
        return plat_poll(&p, 1, 0) > 0 ? p.revents : 0;
    }
    std::string read_value(int fd)
    {
        // One byte is held back from the read so the zero-filled buffer always ends the string.
        char buf[8] = {};
        // Without the seek back to offset 0 a second read would start past the value and return
        // nothing.
        plat_lseek(fd, 0, SEEK_SET);
        plat_read(fd, buf, sizeof(buf) - 1);
        return buf;
    }
};

TEST_F(sim_msp430_test, InterruptLineSignalsEachRisingEdgeLikeSysfs)
{
    auto chip = sim_msp430_get(sim());
    ASSERT_TRUE(chip);
    int value = plat_open("/sys/class/gpio/gpio0/value", O_RDONLY | O_NONBLOCK);
    int edge = plat_open("/sys/class/gpio/gpio0/edge", O_WRONLY);
    ASSERT_GE(value, 0);
    ASSERT_GE(edge, 0);

    EXPECT_EQ(poll_now(value) & POLLPRI, POLLPRI) << "a value file not read yet reports at once, as sysfs does";
    EXPECT_EQ(read_value(value), "0\n");
    chip->press(1);
    EXPECT_EQ(poll_now(value) & POLLPRI, 0) << "no events while the edge is 'none'";
    EXPECT_EQ(read_value(value), "1\n");
    EXPECT_EQ(plat_write(edge, "bogus", 5), -1);
    // The 7 bytes cover "rising" and its terminating NUL.
    EXPECT_EQ(plat_write(edge, "rising", 7), 7);
    plat_close(edge);

    // Reading the input clears it; the line falls, then rises again.
    auto bus = sim_i2c_get_adapter(sim());
    uint8_t reg = 0x01, got = 0;
    // Two messages to address 0x12: write register number 0x01, then read one byte back; transfer
    // reports both handled.
    i2c_msg msgs[2] = {{0x12, 0, 1, &reg}, {0x12, I2C_M_RD, 1, &got}};
    EXPECT_EQ(bus->transfer(msgs, 2), 2);
    EXPECT_EQ(got, 0x01);
    EXPECT_EQ(read_value(value), "0\n");
    chip->wheel(0x01);
    EXPECT_EQ(poll_now(value) & POLLPRI, POLLPRI);
    EXPECT_EQ(poll_now(value) & POLLPRI, POLLPRI) << "until the file is read";
    EXPECT_EQ(read_value(value), "1\n");
    EXPECT_EQ(poll_now(value) & POLLPRI, 0);
    plat_close(value);
}

TEST_F(sim_msp430_test, ControlCommandsCheckTheirArguments)
{
    auto chip = sim_msp430_get(sim());
    struct {
        const char *line;
        const char *answer;
    } cases[] = {
        {"press 0", "error: usage: press 1-8\n"},
        {"press 9", "error: usage: press 1-8\n"},
        {"release x", "error: usage: release 1-8\n"},
        {"wheel up", "error: usage: wheel left|right|push|release [count 1-100]\n"},
        {"wheel left 0", "error: usage: wheel left|right|push|release [count 1-100]\n"},
        {"prox 5 in", "error: usage: prox 1-4 in|out\n"},
        {"tally 2", "error: usage: tally 0|1\n"},
        {"panel-type lcd", "error: usage: panel-type sb|hb|oled|unknown\n"},
        {"battery 200", "error: usage: battery LEVEL [RAW] | battery none\n"},
        {"tilt 1", "error: usage: tilt PHI THETA\n"},
        {"press 8", "ok\n"},
        {"panel-type oled", "ok\n"},
        {"tilt -200 5", "ok\n"},
        {"battery 42 4095", "ok\n"},
        {"lock 1", "ok\n"},
    };
    for (auto &c : cases)
        EXPECT_EQ(sim_control_execute(sim(), c.line), c.answer) << c.line;
    // Only the last five lines of the table succeed and set these registers: 0x24 holds 42 with
    // its top bit set, 0x25 the high byte of raw 4095 (0x0fff).
    EXPECT_EQ(chip->reg(0x70), 0x80);
    EXPECT_EQ(chip->reg(0x40), 0x38);
    EXPECT_EQ(chip->reg(0x24), 0x80 | 42);
    EXPECT_EQ(chip->reg(0x25), 0x0f);
    EXPECT_EQ(chip->reg(0x1d), 1);
    EXPECT_TRUE(chip->input_pending());
    EXPECT_NE(sim_control_execute(sim(), "msp430").find("panel: oled\n"), std::string::npos);
}

TEST_F(sim_msp430_test, PowerOnValuesComeFromTheConfigurationFile)
{
    // Written under the root before a second platform is built on it, so that platform's chip
    // starts from these values.
    std::ofstream(sim().root() + "/.sim/msp430.conf") << "# test unit\nfirmware 0x0305\npanel hb\nbattery none\n"
                                                         "phi -3\nlocked 1\n";
    sim_platform other(sim().root());
    auto chip = sim_msp430_get(other);
    ASSERT_TRUE(chip);
    // Firmware 0x0305 splits into low byte 0x05 here and high byte 0x03 next.
    EXPECT_EQ(chip->reg(0x10), 0x05);
    EXPECT_EQ(chip->reg(0x11), 0x03);
    EXPECT_EQ(chip->reg(0x70), 0x40);
    EXPECT_EQ(chip->reg(0x24), 0x00);
    // phi -3 stored as one two's-complement byte, 0xfd.
    EXPECT_EQ(chip->reg(0x40), 0xfd);
    EXPECT_EQ(chip->reg(0x1d), 1);
    EXPECT_EQ(chip->reg(0x80), 0x80) << "booting until told otherwise";
}

} // namespace
