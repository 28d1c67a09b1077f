/*
 * Tests the MSP430 driver against the simulated microcontroller at I2C address 0x12. It covers the
 * register accessors and their cache, the interrupt-driven event thread and its queue, and
 * firmware upload. Input is staged on chip_ and reaches the driver only through the interrupt line
 * and the event thread, so drain and wait_until poll against a real-time deadline. init() starts
 * the driver and then clears both the bus and message logs, so later checks see only the traffic
 * of the code under test. msp430_upload_test adds a started driver and the auto-advancing clock
 * for the upload protocol's long sleeps.
 */
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>

#include "../../../libbrenmar/src/devices/msp430_internal.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_gpio.h"
#include "sim/models/sim_i2c.h"
#include "sim/models/sim_msp430.h"
#include "sim_fixture.h"

namespace
{

// The event thread waits on the interrupt line in real time; tests that
// need exact time switch to the auto-advancing clock for their part.
class msp430_test : public sim_test
{
protected:
    msp430_test() : sim_test(sim_clock::mode::real) {}

    void SetUp() override
    {
        bus_ = sim_i2c_get_adapter(sim());
        chip_ = sim_msp430_get(sim());
        ASSERT_TRUE(bus_ && chip_);
    }
    void TearDown() override
    {
        // A test may have switched to the auto-advancing clock, so the real-time clock is restored
        // before the driver is stopped. Every test ends here, including those whose init failed or
        // never ran.
        sim().clock().set_mode(sim_clock::mode::real);
        msp430_uninit();
    }
    void init()
    {
        ASSERT_EQ(msp430_init(), 0);
        bus_->clear_log();
        log_.clear();
    }

    // Checks the condition about once per millisecond for up to ms tries, then once more after the
    // last sleep. A condition met during the final sleep therefore still counts. Returns false on
    // timeout.
    static bool wait_until(const std::function<bool()> &cond, int ms = 3000)
    {
        for (int i = 0; i < ms; ++i) {
            if (cond())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return cond();
    }

    // Takes events until `count` arrived or the wait ran out.
    std::vector<event_type> drain(size_t count)
    {
        // Each poll empties the whole queue, so events beyond count are returned too. On timeout,
        // the events that did arrive are returned, and the comparison shows what is missing.
        std::vector<event_type> out;
        wait_until([&] {
            event e{};
            while (msp430_get_event(&e) == 1)
                out.push_back(e.type);
            return out.size() >= count;
        });
        return out;
    }

    // Latches inputs while the line is held, so they arrive in one cycle.
    void inject(const std::function<void(sim_msp430 &)> &fn)
    {
        chip_->hold_irq(true);
        fn(*chip_);
        chip_->hold_irq(false);
    }

    std::shared_ptr<sim_i2c_adapter> bus_;
    std::shared_ptr<sim_msp430> chip_;
};

TEST_F(msp430_test, InitLeavesEnable0CachedAndArmsTheInterruptLine)
{
    ASSERT_EQ(msp430_init(), 0);
    // Init reads registers 0x10, 0x11 and 0x34, then writes 0x53 to register 0x08. That written
    // value is what the driver caches.
    EXPECT_EQ(chip_->reg(0x08), 0x53);
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 10", "R 12: 12", "W 12: 11", "R 12: 01", "W 12: 34",
                                                          "R 12: 03", "W 12: 08 53"}));
    // The driver must have set the GPIO edge file to "rising" for the event thread's wait.
    int edge = plat_open("/sys/class/gpio/gpio0/edge", O_RDONLY);
    ASSERT_GE(edge, 0);
    char text[16] = {};
    EXPECT_EQ(plat_read(edge, text, sizeof(text) - 1), 7);
    EXPECT_STREQ(text, "rising\n");
    plat_close(edge);

    // A field write of ENABLE0 now costs one write and no read.
    bus_->clear_log();
    // Setting the backlight bit turns cached 0x53 into 0x5b with a single write and no read. The
    // enable_get afterwards adds no traffic, so the log size stays 1.
    EXPECT_EQ(msp430_backlight_enable(1), 0);
    EXPECT_EQ(bus_->log_text(), std::vector<std::string>{"W 12: 08 5b"});
    EXPECT_EQ(msp430_enable_get(MSP430_ENABLE_BACKLIGHT_ON), 1);
    EXPECT_EQ(bus_->log().size(), 1u);

    EXPECT_EQ(msp430_init(), -1);
    EXPECT_TRUE(log_.has("msp430: already initialized\n"));
}

TEST_F(msp430_test, InitFailsCleanlyWithoutTheChip)
{
    // With no answer to the firmware version read, init fails and leaves the driver uninitialized.
    // get_event then returns -1 with its own message.
    bus_->set_absent(0x12, true);
    EXPECT_EQ(msp430_init(), -1);
    EXPECT_TRUE(log_.has("msp430: failed to get MSP430 firmware version\n"));
    EXPECT_EQ(msp430_is_initialized(), 0);
    event e{};
    EXPECT_EQ(msp430_get_event(&e), -1);
    EXPECT_TRUE(log_.has("msp430: not initialized\n"));
    bus_->set_absent(0x12, false);
    EXPECT_EQ(msp430_init(), 0) << "a failed start leaves nothing open";
}

TEST_F(msp430_test, AccessorsWriteTheChipsBits)
{
    init();
    // Each row compares only the masked bits. For example, dampening 5 appears as 0x50, in the
    // upper nibble of 0x0d. The green LED argument 7 still sets just bit 1, so any nonzero value
    // means on. IO3 with 0x1a5 keeps only the low byte 0xa5.
    struct {
        const char *what;
        std::function<int()> call;
        uint8_t reg;
        uint8_t mask;
        uint8_t expected;
    } cases[] = {
        {"fan medium", [] { return msp430_set_fan_level(MSP430_FAN_LEVEL_MEDIUM); }, 0x23, 0x70, 0x60},
        {"fan off", [] { return msp430_set_fan_level(MSP430_FAN_LEVEL_OFF); }, 0x23, 0x70, 0x00},
        {"fan high", [] { return msp430_set_fan_level(MSP430_FAN_LEVEL_HIGH); }, 0x23, 0x70, 0x70},
        {"leds red+blue", [] { return msp430_set_leds(1, 0, 1); }, 0x1c, 0x07, 0x05},
        {"leds green", [] { return msp430_set_leds(0, 7, 0); }, 0x1c, 0x07, 0x02},
        {"dampening 5", [] { return msp430_horizon_set_dampening(5); }, 0x0d, 0xff, 0x50},
        {"sensitivity 9", [] { return msp430_horizon_set_sensitivity(9); }, 0x0c, 0x0f, 0x09},
        {"init complete", [] { return msp430_set_init_complete(); }, 0x80, 0x80, 0x00},
        {"oled panel on", [] { return msp430_oled_panel_enable(1); }, 0x0a, 0x20, 0x20},
        {"prox level high", [] { return msp430_set_prox_sensitivity_level(MSP430_PROX_SENSITIVITY_HIGH); }, 0x0a, 0x03,
         0x03},
        {"indicator bottom only", [] { return msp430_horizon_set_indicator_position(0, 1); }, 0x08, 0x03, 0x02},
        {"battery poll", [] { return msp430_battery_poll_enable(1); }, 0x08, 0x20, 0x20},
        {"prox off", [] { return msp430_prox_enable(0); }, 0x08, 0x40, 0x00},
        {"sunhood", [] { return msp430_sunhood_mode_enable(1); }, 0x17, 0x20, 0x20},
        {"io3", [] { return msp430_io_ctrl_reg_set(MSP430_IO_CTRL_REG_IO3, 0x1a5); }, 0x52, 0xff, 0xa5},
        {"peripheral enable", [] { return msp430_peripheral_enable(); }, 0x53, 0xff, 0xff},
        {"touch lockout", [] { return msp430_lockout_enable(0, 1); }, 0x09, 0x10, 0x10},
        {"enable set", [] { return msp430_enable_set(MSP430_ENABLE_TEMP_ON, 1); }, 0x08, 0x80, 0x80},
    };
    // Rows run in order with no planted value, so each row sees the chip as earlier rows left it:
    // "fan off" follows "fan medium", for example.
    for (auto &c : cases) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(chip_->reg(c.reg) & c.mask, c.expected) << c.what;
    }

    bus_->clear_log();
    // Calibration writes 0x51 to 0x0d without reading first. That is the cached dampening 0x50
    // plus bit 0.
    EXPECT_EQ(msp430_horizon_calibrate(), 0);
    EXPECT_EQ(bus_->log_text(), std::vector<std::string>{"W 12: 0d 51"}) << "keeps the dampening";
    EXPECT_EQ(chip_->calibrations(), 1);

    bus_->clear_log();
    // Brightness 0x1234 is written as low byte 0x34 to register 0x12, then high byte 0x12 to
    // register 0x13. This first call also turns on bit 4 of register 0x08.
    EXPECT_EQ(msp430_backlight_brightness_set(0x1234), 0);
    EXPECT_EQ(chip_->backlight(), 0x1234);
    auto text = bus_->log_text();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], "W 12: 12 34");
    EXPECT_EQ(text[1], "W 12: 13 12");
    EXPECT_TRUE(chip_->reg(0x08) & 0x10) << "PWM brightness on";
    // Once per process: the PWM bit is not written again.
    bus_->clear_log();
    EXPECT_EQ(msp430_backlight_brightness_set(0x00ff), 0);
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 12 ff", "W 12: 13 00"}));
}

// Each enable unit is the register bit its name has in the register map.
TEST_F(msp430_test, EnableUnitsSetTheirOwnRegisterBit)
{
    init();
    const struct {
        msp430_enable_type unit;
        const char *reg; // the register, as the bus log writes it
        unsigned bit;
    } units[] = {
        {MSP430_ENABLE_HORIZ_TOP, "08", 0},      {MSP430_ENABLE_HORIZ_BOTTOM, "08", 1},
        {MSP430_ENABLE_IMAGE_FLIP, "08", 2},     {MSP430_ENABLE_BACKLIGHT_ON, "08", 3},
        {MSP430_ENABLE_BACKLIGHT_PWM, "08", 4},  {MSP430_ENABLE_BATTERY_POLL_ON, "08", 5},
        {MSP430_ENABLE_PROX_ON, "08", 6},        {MSP430_ENABLE_TEMP_ON, "08", 7},
        {MSP430_ENABLE_LED_ON, "09", 0},         {MSP430_ENABLE_DEBUG_ON, "09", 1},
        {MSP430_ENABLE_LOW_POWER_1, "09", 2},    {MSP430_ENABLE_LOW_POWER_2, "09", 3},
        {MSP430_ENABLE_TOUCH, "09", 4},          {MSP430_ENABLE_DUAL_TOUCH, "09", 5},
        {MSP430_ENABLE_X_TOUCH, "09", 6},        {MSP430_ENABLE_EXT_PLATE_POWER, "09", 7},
        {MSP430_ENABLE_PROX_SENS_1, "0a", 0},    {MSP430_ENABLE_PROX_SENS_2, "0a", 1},
        {MSP430_ENABLE_PROX_SENS_CUST, "0a", 2}, {MSP430_ENABLE_PROX_SENS_CUST_SET, "0a", 3},
        {MSP430_ENABLE_RESET, "0b", 0},          {MSP430_ENABLE_POWER_SUPPLY_RESET, "0b", 1},
        {MSP430_ENABLE_RUN_SELF_TEST, "0b", 2},  {MSP430_ENABLE_RESET_PENDING, "0b", 3},
    };
    for (const auto &u : units) {
        SCOPED_TRACE(static_cast<int>(u.unit));
        bus_->clear_log();
        ASSERT_EQ(msp430_enable_set(u.unit, 1), 0);
        std::vector<std::string> writes;
        // Writes of exactly 11 characters ("W 12: rr vv") carry one value byte. The
        // register-select writes before reads are 8 characters and are skipped. The value is
        // parsed as hex from position 9.
        for (const std::string &line : bus_->log_text())
            if (line.rfind("W 12: ", 0) == 0 && line.size() == 11)
                writes.push_back(line);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].substr(6, 2), u.reg);
        unsigned value = static_cast<unsigned>(std::stoul(writes[0].substr(9, 2), nullptr, 16));
        EXPECT_EQ(value & (1u << u.bit), 1u << u.bit);
        // Each unit is cleared again, so the next unit's write shows only its own bit in addition
        // to the starting state.
        ASSERT_EQ(msp430_enable_set(u.unit, 0), 0);
    }
    EXPECT_EQ(chip_->fpga_resets(), 0) << "no unit is the FPGA reset";
}

TEST_F(msp430_test, RejectedValuesCauseNoTraffic)
{
    init();
    // Dampening and sensitivity are 4-bit fields (see the 0xff and 0x0f masks above), so 16 is the
    // first value refused.
    EXPECT_EQ(msp430_horizon_set_dampening(16), -1);
    EXPECT_TRUE(log_.has("msp430: invalid horizon dampening value\n"));
    EXPECT_EQ(msp430_horizon_set_sensitivity(16), -1);
    EXPECT_TRUE(log_.has("msp430: invalid horizon sensitivity value\n"));
    EXPECT_EQ(msp430_mode_get(static_cast<msp430_mode_type>(7)), -1);
    EXPECT_EQ(msp430_lockout_enable(0, 0), -1);
    EXPECT_EQ(msp430_io_ctrl_reg_set(static_cast<msp430_io_ctrl_reg>(5), 1), -1);
    EXPECT_EQ(msp430_enable_get(static_cast<msp430_enable_type>(24)), -1);
    EXPECT_TRUE(log_.has("msp430: unsupported msp430 enable type\n"));
    // Access rights: read-only registers are not written, write-only ones
    // are not read through the cache.
    EXPECT_EQ(msp430_write_byte(0x07, 1), -1);
    EXPECT_TRUE(log_.has("msp430: can't write to read-only register 0x7\n"));
    EXPECT_EQ(msp430_write_byte(0x06, 1), -1);
    EXPECT_EQ(msp430_mod_field(0x0d, 0, 1, 1, true), -1);
    EXPECT_TRUE(log_.has("msp430: can't read write-only register 0xd\n"));
    EXPECT_EQ(msp430_write_byte(0x99, 1), -1);
    EXPECT_TRUE(log_.has("msp430: no register found with address 0x99\n"));
    EXPECT_TRUE(bus_->log().empty());
}

TEST_F(msp430_test, ChipValuesAreReadAsTheChipReportsThem)
{
    init();
    struct {
        uint8_t recstatus;
        msp430_display_panel_type panel;
    } panels[] = {{0x00, MSP430_DISPLAY_PANEL_TYPE_UNKNOWN},
                  {0xa0, MSP430_DISPLAY_PANEL_TYPE_SB},
                  {0x40, MSP430_DISPLAY_PANEL_TYPE_HB},
                  {0x80, MSP430_DISPLAY_PANEL_TYPE_OLED},
                  {0x01, MSP430_DISPLAY_PANEL_TYPE_UNKNOWN}};
    for (auto &p : panels) {
        // Each status byte planted in the chip must map to the listed panel type. 0x01 and 0x00
        // both give unknown.
        chip_->set_panel(p.recstatus);
        EXPECT_EQ(msp430_display_panel_type_get(), p.panel) << int(p.recstatus);
    }
    struct {
        uint16_t raw;
        int volts;
    } volts[] = {{0x0fff, 280}, {0x0800, 140}, {0x0000, 0}};
    // The raw value scales in proportion: 0x0fff gives 280, 0x0800 (half the range) gives 140, and
    // 0 gives 0.
    for (auto &v : volts) {
        chip_->set_battery(true, 50, v.raw);
        EXPECT_EQ(msp430_voltage_level_get(), v.volts) << v.raw;
    }
    int present = -1, level = -1;
    EXPECT_EQ(msp430_battery_level_get(&present, &level), 0);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(level, 50);
    chip_->set_battery(false, 0, 0);
    EXPECT_EQ(msp430_battery_level_get(&present, &level), 0);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(level, 0);

    // Phi -200 as a little-endian 16-bit value is 0xff38, so register 0x40 holds 0x38 and 0x41
    // holds 0xff. The driver reads both bytes in one 2-byte read.
    chip_->set_tilt(-200, 1000);
    EXPECT_EQ(chip_->reg(0x40), 0x38);
    EXPECT_EQ(chip_->reg(0x41), 0xff);
    bus_->clear_log();
    EXPECT_EQ(msp430_horizon_get_phi(), -200);
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 40", "R 12: 38 ff"}));
    EXPECT_EQ(msp430_horizon_get_theta(), 1000);

    EXPECT_EQ(msp430_firmware_version_get(), 0x0112);
    EXPECT_EQ(msp430_oled_firmware_version_get(), 0x0104);
    EXPECT_EQ(msp430_temp_get(), 38);
    EXPECT_EQ(msp430_get_locked(), 0);
    chip_->set_lock(true);
    EXPECT_EQ(msp430_get_locked(), 1);
    EXPECT_EQ(msp430_get_tally(), 0);
}

TEST_F(msp430_test, FailedReadsAreReportedNotGuessed)
{
    init();
    // A field write whose read fails writes nothing.
    bus_->fail_reads_of(0x12, 0x0a);
    EXPECT_EQ(msp430_oled_panel_enable(1), -1);
    EXPECT_EQ(msp430_reset_fpga(), -1);
    EXPECT_EQ(chip_->fpga_resets(), 0);
    for (auto &r : bus_->log())
        EXPECT_TRUE(r.is_read() || r.data.size() == 1) << r.text();

    // get_locked fails on register 0x1d, while the panel type is still read correctly. Only a
    // failure on 0x70 makes the panel type fall back to unknown.
    bus_->fail_reads_of(0x12, 0x1d);
    EXPECT_EQ(msp430_get_locked(), -1) << "the caller keeps its lock state";
    EXPECT_EQ(msp430_display_panel_type_get(), MSP430_DISPLAY_PANEL_TYPE_SB);
    bus_->fail_reads_of(0x12, 0x70);
    EXPECT_EQ(msp430_display_panel_type_get(), MSP430_DISPLAY_PANEL_TYPE_UNKNOWN);

    bus_->set_absent(0x12, true);
    EXPECT_EQ(msp430_peripheral_enable(), -1);
    EXPECT_EQ(msp430_horizon_get_phi(), -1);
    EXPECT_TRUE(log_.has("msp430: phi value read failed\n"));
}

TEST_F(msp430_test, ActionBitsAreNotResentFromTheCache)
{
    init();
    // The FPGA reset is bit 4 of ENABLE2. The final value 0x61 lacks 0x10, so none of the later
    // ENABLE2 writes carried it again.
    EXPECT_EQ(msp430_reset_fpga(), 0);
    EXPECT_EQ(chip_->fpga_resets(), 1);
    EXPECT_EQ(msp430_oled_panel_enable(1), 0);
    EXPECT_EQ(msp430_set_prox_sensitivity_level(MSP430_PROX_SENSITIVITY_MEDIUM), 0);
    EXPECT_EQ(msp430_lockout_enable(1, 0), 0);
    EXPECT_EQ(chip_->fpga_resets(), 1) << "later ENABLE2 writes must not reset the FPGA again";
    EXPECT_EQ(chip_->reg(0x0a), 0x61);

    // After a device reset the chip is at its power-on values, and so is
    // what the driver believes.
    EXPECT_EQ(msp430_reset_device(), 0);
    EXPECT_EQ(chip_->device_resets(), 1);
    EXPECT_EQ(chip_->reg(0x08), 0x00);
    bus_->clear_log();
    EXPECT_EQ(msp430_backlight_enable(1), 0);
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 08", "R 12: 00", "W 12: 08 08"}));
}

TEST_F(msp430_test, PeripheralDataReadyCallsAreSpacedBy30Ms)
{
    init();
    // With the auto-advancing clock, the enforced gap between the two calls shows up as at least
    // 30 and less than 45 simulated milliseconds.
    sim().clock().set_mode(sim_clock::mode::auto_advance);
    EXPECT_EQ(msp430_peripheral_data_ready(), 0);
    uint32_t first = plat_monotonic_ms();
    EXPECT_EQ(msp430_peripheral_data_ready(), 0);
    EXPECT_GE(plat_monotonic_ms() - first, 30u);
    EXPECT_LT(plat_monotonic_ms() - first, 45u);
}

TEST_F(msp430_test, ExpansionPortPipe)
{
    // The module answers each byte with that byte plus one, so 0x55 comes back as 0x56 once the
    // port is enabled.
    struct echo_module : sim_expansion_module {
        std::vector<uint8_t> on_byte(uint8_t b) override { return {static_cast<uint8_t>(b + 1)}; }
    };
    init();
    EXPECT_EQ(msp430_peripheral_present(), 0);
    chip_->attach_module(std::make_shared<echo_module>());
    EXPECT_EQ(msp430_peripheral_present(), 1);
    EXPECT_EQ(msp430_peripheral_data_send(0x55), 0);
    EXPECT_EQ(msp430_peripheral_data_fetch(), 0) << "the port answers only once enabled";
    EXPECT_EQ(msp430_peripheral_enable(), 0);
    EXPECT_EQ(msp430_peripheral_data_send(0x55), 0);
    EXPECT_EQ(msp430_peripheral_data_fetch(), 0x56);
}

TEST_F(msp430_test, InputsArriveThroughTheInterruptInMapOrder)
{
    init();
    // A wheel value of 0x01 | 0x04 yields scroll-left and push. Together with the button 3 press,
    // the cycle costs a read of register 0 (0x15) and one 5-byte read starting at register 1.
    inject([](sim_msp430 &c) {
        c.wheel(0x01 | 0x04);
        c.press(3);
    });
    EXPECT_EQ(drain(3), (std::vector<event_type>{EVENT_SCROLL_LEFT, EVENT_PUSH, EVENT_BUTTON_3_PRESS}));
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 00", "R 12: 15", "W 12: 01", "R 12: 04 00 00 00 00"}));

    // A wheel step alone costs one read.
    bus_->clear_log();
    // When register 0 shows only the wheel, the driver does not read registers 1 to 5.
    chip_->wheel(0x02);
    EXPECT_EQ(drain(1), std::vector<event_type>{EVENT_SCROLL_RIGHT});
    EXPECT_EQ(bus_->log_text(), (std::vector<std::string>{"W 12: 00", "R 12: 02"}));

    // Registers 1 to 5 in order, then the button releases.
    inject([](sim_msp430 &c) {
        c.release(8);
        c.release(1);
        c.set_tally(true);
        c.prox(2, true);
        c.swipe(4);
        c.touch(1);
    });
    EXPECT_EQ(drain(6), (std::vector<event_type>{EVENT_PROX_2_IN, EVENT_TOUCH_SWIPE_4, EVENT_TOUCH_1,
                                                 EVENT_TALLY_CHANGE, EVENT_BUTTON_1_RELEASE, EVENT_BUTTON_8_RELEASE}));

    // Setting tally to false still produces a tally change, and the lock change comes after the
    // factory reset.
    inject([](sim_msp430 &c) {
        c.set_lock(true);
        c.factory_reset();
        c.set_tally(false);
    });
    EXPECT_EQ(drain(3), (std::vector<event_type>{EVENT_FACTORY_RESET, EVENT_TALLY_CHANGE, EVENT_LOCK_CHANGE}));
}

// Input that arrived before the driver started holds the line high, so no
// edge announces it: the driver still reads it, and later input follows.
TEST_F(msp430_test, InputPendingBeforeTheStartIsReadAndLaterInputFollows)
{
    chip_->press(1);
    init();
    EXPECT_EQ(drain(1), (std::vector<event_type>{EVENT_BUTTON_1_PRESS}));
    chip_->press(2);
    EXPECT_EQ(drain(1), (std::vector<event_type>{EVENT_BUTTON_2_PRESS}));
}

TEST_F(msp430_test, QueuedEventsAreStampedAndAnEmptyGetLeavesTheRecord)
{
    init();
    uint32_t before = plat_monotonic_ms();
    chip_->press(1);
    event e{};
    // The driver stamps msec when it queues the event, and leaves cat at invalid and info at 0.
    ASSERT_TRUE(wait_until([&] { return msp430_get_event(&e) == 1; }));
    EXPECT_EQ(e.type, EVENT_BUTTON_1_PRESS);
    EXPECT_EQ(e.cat, EVENT_CATEGORY_INVALID);
    EXPECT_EQ(e.info, 0);
    EXPECT_GE(e.msec - before, 0u);
    EXPECT_LT(plat_monotonic_ms() - e.msec, 5000u);

    // An empty queue returns 0 and must not overwrite any field of the caller's record.
    event untouched{EVENT_CATEGORY_SYSTEM, EVENT_EXIT, 1234, 77};
    EXPECT_EQ(msp430_get_event(&untouched), 0);
    EXPECT_EQ(untouched.type, EVENT_EXIT);
    EXPECT_EQ(untouched.msec, 1234u);
    EXPECT_EQ(untouched.info, 77);
}

TEST_F(msp430_test, A513thPendingEventEmptiesTheQueue)
{
    init();
    // 39 events per full cycle: every input bit of the chip at once.
    auto everything = [](sim_msp430 &c) {
        c.wheel(0x0f);
        for (int b = 1; b <= 8; ++b) {
            c.press(b);
            c.release(b);
        }
        for (int p = 1; p <= 4; ++p) {
            c.prox(p, true);
            c.prox(p, false);
            c.swipe(p);
        }
        for (int t = 1; t <= 3; ++t)
            c.touch(t);
        c.factory_reset();
        c.set_tally(true);
        c.set_lock(true);
        c.expansion_trig2();
    };
    // 13 cycles × 39 events plus 5 single wheel steps make 512 queued events. Waiting for
    // input_pending to clear keeps each batch in its own interrupt cycle.
    for (int i = 0; i < 13; ++i) {
        inject(everything);
        ASSERT_TRUE(wait_until([&] { return !chip_->input_pending(); }));
    }
    for (int i = 0; i < 5; ++i) {
        chip_->wheel(0x01);
        ASSERT_TRUE(wait_until([&] { return !chip_->input_pending(); }));
    }
    EXPECT_FALSE(log_.has("msp430: event queue full\n")) << "512 events fit";
    chip_->wheel(0x02);
    // The 513th event triggers the queue-full message. Afterwards only that event is left: one
    // scroll-right, then an empty queue.
    ASSERT_TRUE(wait_until([&] { return log_.has("msp430: event queue full\n"); }));
    event e{};
    ASSERT_TRUE(wait_until([&] { return msp430_get_event(&e) == 1; }));
    EXPECT_EQ(e.type, EVENT_SCROLL_RIGHT);
    EXPECT_EQ(msp430_get_event(&e), 0);
}

TEST_F(msp430_test, AStuckLineWarnsOncePerBurst)
{
    init();
    chip_->set_irq_stuck(true);
    // With the line stuck high, the handler stops after its read limit and warns once.
    ASSERT_TRUE(wait_until([&] { return log_.count("msp430: irq handler read count max reached\n") == 1; }));
    // HMIREG0 read 100 times, and no more: the thread is back to waiting
    // for an edge.
    ASSERT_TRUE(wait_until([&] { return bus_->log().size() == 200; }));
    EXPECT_EQ(log_.count("msp430: irq handler read count max reached\n"), 1);

    // Releasing the stuck line and sticking it again starts a new burst, which warns a second
    // time.
    chip_->set_irq_stuck(false);
    chip_->set_irq_stuck(true);
    EXPECT_TRUE(wait_until([&] { return log_.count("msp430: irq handler read count max reached\n") == 2; }));
}

TEST_F(msp430_test, ReadFailuresLoseOneCycleOnly)
{
    init();
    // Failing reads of register 0x01 break the 5-byte read of registers 1 to 5 for one cycle. The
    // press stays latched in the chip.
    bus_->fail_reads_of(0x12, 0x01);
    chip_->press(2);
    ASSERT_TRUE(wait_until([&] { return log_.has("msp430: HMIREG1-5 read failed\n"); }));
    bus_->fail_reads_of(0x12, 0x01, false);
    // The chip still holds the input: the next edge brings it.
    chip_->hold_irq(true);
    chip_->hold_irq(false);
    EXPECT_EQ(drain(1), std::vector<event_type>{EVENT_BUTTON_2_PRESS});
}

class msp430_upload_test : public msp430_test
{
protected:
    void SetUp() override
    {
        msp430_test::SetUp();
        init();
        // 13 s of protocol sleeps pass at once.
        sim().clock().set_mode(sim_clock::mode::auto_advance);
    }
    // Counts writes to register 0x61 that carry a data byte. The trailing space in the prefix
    // excludes bare register selects.
    int data_writes() const
    {
        auto text = bus_->log_text();
        return static_cast<int>(
            std::count_if(text.begin(), text.end(), [](const std::string &l) { return l.rfind("W 12: 61 ", 0) == 0; }));
    }
};

TEST_F(msp430_upload_test, AFullUploadLandsByteForByte)
{
    std::vector<unsigned char> image(1024);
    // The i * 31 + 7 fill varies byte to byte, so a dropped or repeated byte changes the stored
    // image.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<unsigned char>(i * 31 + 7);
    uint32_t start = plat_monotonic_ms();
    ASSERT_EQ(msp430_upload_start(0, MSP430_TYPE_MAIN), 0);
    EXPECT_GE(plat_monotonic_ms() - start, 7000u) << "1 s + 6 s around the loader's start";
    // 1024 bytes produce 1024 data writes: each byte goes out in its own register write.
    EXPECT_EQ(msp430_upload_send_data(image.data(), static_cast<int>(image.size()), 64), 0);
    EXPECT_EQ(data_writes(), 1024);
    EXPECT_EQ(msp430_upload_end(), 0);
    EXPECT_EQ(chip_->uploaded_image("main", "main"), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_TRUE(log_.has("msp430: msp430_upload_end() returning 0\n"));

    // The image is kept for a later process to check; the OLED controller's
    // image goes to its own place.
    EXPECT_EQ(std::filesystem::file_size(sim().root() + "/.sim/msp430/main-main.bin"), 1024u);
    const unsigned char iv[] = {1, 2, 3};
    ASSERT_EQ(msp430_upload_start(1, MSP430_TYPE_IV), 0);
    EXPECT_EQ(msp430_upload_send_data(iv, 3, 1), 0);
    EXPECT_EQ(msp430_upload_end(), 0);
    EXPECT_EQ(chip_->uploaded_image("oled", "iv"), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(msp430_upload_test, EndWithoutStartTouchesNothing)
{
    // With no upload in progress, the end call returns 0 and sends nothing.
    EXPECT_EQ(msp430_upload_end(), 0);
    EXPECT_TRUE(bus_->log().empty());
}

TEST_F(msp430_upload_test, ALoaderThatIsAlreadyRunningStillTakesTheImage)
{
    // The loader is already running, so the ack wait times out (logged value 0) and the driver
    // warns. The start still succeeds and the single byte lands.
    chip_->set_upload_switches({.already_in_bsl = true});
    ASSERT_EQ(msp430_upload_start(0, MSP430_TYPE_MAIN), 0);
    EXPECT_TRUE(log_.has("msp430: firmware updating ack wait timed out 0\n"));
    EXPECT_TRUE(log_.has("msp430: failed to transition to BSL. Maybe already in BSL?\n"));
    const unsigned char data[] = {0xaa};
    EXPECT_EQ(msp430_upload_send_data(data, 1, 1), 0);
    EXPECT_EQ(msp430_upload_end(), 0);
    EXPECT_EQ(chip_->uploaded_image("main", "main"), std::vector<uint8_t>{0xaa});
}

TEST_F(msp430_upload_test, AFailedStatusReadInTheLoaderWaitLogsMinusOne)
{
    // With reads of 0x06 failing, the loader wait logs -1 as the value it got. Faults are cleared
    // so later traffic in TearDown is unaffected.
    bus_->fail_reads_of(0x12, 0x06);
    msp430_upload_start(0, MSP430_TYPE_MAIN);
    EXPECT_TRUE(log_.has("mso430: register read failed\n"));
    EXPECT_TRUE(log_.has("msp430: firmware updating ack wait timed out -1\n"));
    bus_->clear_faults();
}

TEST_F(msp430_upload_test, AnEraseThatNeverBecomesReadyFailsAfterFourReads)
{
    // The erase field stays 0. After four reads the start gives up with -1 and leaves no upload in
    // progress.
    chip_->set_upload_switches({.erase_never_ready = true});
    EXPECT_EQ(msp430_upload_start(0, MSP430_TYPE_MAIN), -1);
    EXPECT_EQ(log_.count("msp430: erase field is 0\n"), 4);
    EXPECT_TRUE(log_.has("msp430: upload timeout waiting for erase ready\n"));
    EXPECT_EQ(msp430_upload_end(), 0) << "no upload in progress";
}

TEST_F(msp430_upload_test, AnUploadLeftUnfinishedEndsWithTheModule)
{
    ASSERT_EQ(msp430_upload_start(0, MSP430_TYPE_MAIN), 0);
    // Stopping the driver mid-upload drops the upload state. After a new init, the end call
    // neither writes register 0x60 nor logs the idle message.
    msp430_uninit();
    init();
    EXPECT_EQ(msp430_upload_end(), 0) << "no upload in progress";
    EXPECT_FALSE(log_.has("msp430: set upload register to idle.\n"));
    for (const std::string &line : bus_->log_text())
        EXPECT_NE(line.rfind("W 12: 60", 0), 0u) << "the upload register was written: " << line;
}

TEST_F(msp430_upload_test, AnErrorVerdictFailsTheEnd)
{
    // The chip reports an error verdict, which the end call returns as -1 and logs.
    chip_->set_upload_switches({.error_verdict = true});
    ASSERT_EQ(msp430_upload_start(0, MSP430_TYPE_IV), 0);
    const unsigned char data[] = {1, 2};
    EXPECT_EQ(msp430_upload_send_data(data, 2, 2), 0);
    EXPECT_EQ(msp430_upload_end(), -1);
    EXPECT_TRUE(log_.has("msp430: msp430_upload_end() returning -1\n"));
}

TEST_F(msp430_upload_test, AFailingDataWriteStopsTheUpload)
{
    ASSERT_EQ(msp430_upload_start(0, MSP430_TYPE_MAIN), 0);
    // With the chip gone after the start, the first data write fails and the send stops. There is
    // one failure message for two bytes.
    bus_->set_absent(0x12, true);
    const unsigned char data[] = {1, 2};
    EXPECT_EQ(msp430_upload_send_data(data, 2, 2), -1);
    EXPECT_EQ(log_.count("msp430: I2C write message failed\n"), 1);
}

} // namespace
