// The handlers through the controller, on the simulated FPGA and MSP430:
// what each value writes to the registers, input selection and the outputs
// it refuses, the zebra rule, the waveform moving between the FPGA and the
// software scope, the scopes on the overlays, models, a profile with bad
// values, and the actions' timing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/base/sdcard.h"
#include "app/base/tasks.h"
#include "app/bindings/smart_keys.h"
#include "app/catalog/comp_handlers.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/scopes/overlays.h"
#include "app/ui/sysmsg.h"
#include "app/video/video_io.h"
#include "app/video/videoin.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/display/kt9_fb.h"
#include "features_fixture.h"
#include "sim/models/sim_display.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"
#include "sim/models/sim_sdcard.h"

namespace
{

// The FPGA's register fields the handlers write (bit offset and width).
struct field {
    // Register address as read by fpga_reg; shift is the field's lowest bit and bits its width, so
    // {0x42, 3, 3} names bits 3 to 5 of register 0x42.
    uint8_t reg;
    int shift;
    int bits;
};

// Fixture that builds the unit on the simulated hardware for a model and lets each test drive
// functions and properties through switch_func and set, then read back the simulated FPGA and
// MSP430 registers. Start-up runs devices, configuration, tasks, video I/O and the controller in
// that order, and TearDown undoes the tasks and video I/O in the reverse order.
class comp_handlers_test : public features_test
{
protected:
    // Every test on this fixture starts as the HB model; tests that need another panel change the
    // simulated panel id rather than restarting.
    void SetUp() override { start(HW_MODEL_HB); }
    // Video I/O goes down before the task system, the reverse of the order start brings them up.
    void TearDown() override
    {
        video_io_uninit();
        tasks_uninit();
    }
    // ASSERT_EQ in this void helper returns from start alone on failure, so the following steps
    // are skipped but the test still reports the failure.
    void start(hw_model model)
    {
        start_devices();
        start_config(model);
        ASSERT_EQ(tasks_init(), 0);
        video_io_init();
        start_controller();
        // Applies the configuration's values to the components once the controller exists, the
        // same step a profile load repeats below.
        compctrl_init_components();
        // Start-up writes log lines of its own; clearing them keeps log_.has checks to what the
        // test itself caused.
        log_.clear();
    }
    // Shifts the register down and masks with (1 << bits) - 1; for {0x43, 3, 3} a register of 0x2D
    // gives (0x2D >> 3) & 7 = 5.
    int field_value(const field &f) { return (fpga_reg(f.reg) >> f.shift) & ((1 << f.bits) - 1); }
};

// Table-driven: each row switches its function on, sets one property, and reads one register field
// back.
TEST_F(comp_handlers_test, ValuesReachTheirRegisters)
{
    struct {
        const char *func; // switched on first when it has an on/off value
        const char *prop;
        const char *text; // a string value, or
        int number;       // an integer value
        // The field checked and the value it should hold; one property may have several rows, one
        // per register it writes.
        field where;
        int expected;
    } cases[] = {
        {"aspect", "aspect_ratio", "2_35_1", 0, {0x42, 0, 2}, 1},
        {"aspect", "aspect_ratio", "1_85_1", 0, {0x42, 0, 2}, 2},
        {"aspect", "aspect_ratio", "4_3", 0, {0x42, 0, 2}, 3},
        {"aspect", "aspect_ratio", "21_9", 0, {0x42, 0, 2}, 0},
        {"aspect", "aspect_style", "line", 0, {0x42, 2, 1}, 1},
        {"aspect", "aspect_color", "0x0000d9", 0, {0x42, 3, 3}, 4},
        {"aspect", "aspect_color", "0x123456", 0, {0x42, 3, 3}, 0},
        {"aspect", "aspect_opacity", nullptr, 75, {0x46, 0, 2}, 1},
        {"safe", "safe_setting", "85", 0, {0x43, 0, 3}, 5},
        {"safe", "safe_setting", "95", 0, {0x43, 0, 3}, 1},
        {"safe", "safe_color", "0x000000", 0, {0x43, 3, 3}, 7},
        {"safe", "safe_opacity", nullptr, 50, {0x46, 2, 2}, 2},
        {"crosshair", "crosshair_setting", "small", 0, {0x44, 0, 1}, 1},
        {"crosshair", "crosshair_color", "0xff00ff", 0, {0x44, 1, 3}, 5},
        {"crosshair", "crosshair_opacity", nullptr, 25, {0x46, 4, 2}, 3},
        {"crosshatch", "crosshatch_style", "fine", 0, {0x45, 0, 1}, 1},
        {"crosshatch", "crosshatch_color", "0x808080", 0, {0x45, 1, 3}, 6},
        {"crosshatch", "crosshatch_opacity", nullptr, 60, {0x46, 6, 2}, 0},
        {"custom_guide", "custom_guide_style", "line", 0, {0x72, 1, 1}, 1},
        {"custom_guide", "custom_guide_color", "0xffff00", 0, {0x72, 2, 3}, 2},
        {"custom_guide", "custom_guide_opacity", nullptr, 50, {0x72, 5, 2}, 2},
        {"custom_guide", "custom_guide_x_margin", nullptr, 10, {0x74, 0, 8}, 18},
        {"custom_guide", "custom_guide_x_margin", nullptr, 10, {0x78, 0, 8}, (1279 - 18) & 0xff},
        {"custom_guide", "custom_guide_x_margin", nullptr, 10, {0x77, 0, 3}, (1279 - 18) >> 8},
        {"custom_guide", "custom_guide_y_margin", nullptr, 5, {0x76, 0, 8}, 8},
        {"custom_guide", "custom_guide_y_margin", nullptr, 5, {0x7a, 0, 8}, (719 - 8) & 0xff},
        {"pixel_zoom", "pixel_zoom_location", "lower_left", 0, {0x59, 2, 3}, 3},
        {"pixel_zoom", "pixel_zoom_location", "lower_right", 0, {0x59, 2, 3}, 4},
        {"pixel_zoom", "pixel_zoom_location", "upper_right", 0, {0x59, 2, 3}, 2},
        {"pixel_zoom", "pixel_zoom_location", "middle", 0, {0x59, 2, 3}, 0},
        {"pixel_zoom", "pixel_zoom_level", "2x", 0, {0x59, 0, 2}, 2},
        {"pixel_zoom", "pixel_zoom_level", "4x", 0, {0x59, 0, 2}, 1},
        {"anamorphic", "anamorphic_selection", "1_3x", 0, {0x05, 4, 2}, 1},
        {"anamorphic", "anamorphic_selection", "1_5x", 0, {0x05, 4, 2}, 2},
        {"anamorphic", "anamorphic_selection", "3x", 0, {0x05, 4, 2}, 3},
        {"rgb_parade", "rgb_parade_size", "full_width", 0, {0x5f, 4, 2}, 0},
        {"rgb_parade", "rgb_parade_size", "full_width_tall", 0, {0x5f, 4, 2}, 1},
        {"rgb_parade", "rgb_parade_opacity", nullptr, 25, {0x5a, 4, 2}, 3},
        {"peaking", "peaking_scaling_factor", nullptr, 16, {0x7b, 0, 8}, 15},
        {"peaking", "peaking_scaling_factor", nullptr, 1, {0x7b, 0, 8}, 0},
        {"focus_assist", "focus_assist_threshold", nullptr, 1, {0x18, 0, 8}, 100},
        {"focus_assist", "focus_assist_threshold", nullptr, 20, {0x18, 0, 8}, 5},
        {"focus_assist", "focus_assist_background", "b_w", 0, {0x5e, 0, 1}, 1},
        {"focus_assist", "focus_assist_background", "color", 0, {0x5e, 0, 1}, 0},
    };
    // Rows run in order on one fixture, so later rows see earlier settings. The custom guide's x
    // margin 10 shows as 18 at the left (0x74) and as the right edge 1279 - 18 = 1261 split into a
    // low byte in 0x78 (237) and high bits in 0x77 (4).
    for (auto &c : cases) {
        // Labels any failure with the property and the value that was set, text or number.
        SCOPED_TRACE(std::string(c.prop) + " " + (c.text ? c.text : std::to_string(c.number)));
        // The function is switched on first because, as the next test shows, some values are sent
        // as 0 while their function is off.
        ASSERT_EQ(switch_func(c.func, 1), 0);
        // A null text picks the integer overload of set, otherwise the string one.
        ASSERT_EQ(c.text ? set(c.func, c.prop, c.text) : set(c.func, c.prop, c.number), 0);
        EXPECT_EQ(field_value(c.where), c.expected);
    }
}

// Each check reads the register both before and after the function goes on, so a value written
// eagerly or never written would both fail.
TEST_F(comp_handlers_test, RememberedValuesWaitForTheirFunction)
{
    // The zoom level, the anamorphic selection and the fan level are sent
    // as 0 (off) while their function is off, and as themselves once it is
    // on.
    ASSERT_EQ(switch_func("pixel_zoom", 0), 0);
    ASSERT_EQ(set("pixel_zoom", "pixel_zoom_level", "2x"), 0);
    // Bits 0 and 1 of 0x59 hold the zoom level; 0 here means off, even though 2x is stored.
    EXPECT_EQ(fpga_reg(0x59) & 0x3, 0);
    ASSERT_EQ(switch_func("pixel_zoom", 1), 0);
    EXPECT_EQ(fpga_reg(0x59) & 0x3, 2);

    // Anamorphic is not switched off first, so this relies on it being off in the fixture's
    // configuration.
    ASSERT_EQ(set("anamorphic", "anamorphic_selection", "1_3x"), 0);
    EXPECT_EQ((fpga_reg(0x05) >> 4) & 0x3, 0);
    ASSERT_EQ(switch_func("anamorphic", 1), 0);
    EXPECT_EQ((fpga_reg(0x05) >> 4) & 0x3, 1);

    // The fan: level bits 4-6 of 0x23 hold 4 | level while it runs.
    ASSERT_EQ(switch_func("fan", 0), 0);
    // Bits 4 to 6 of MSP430 register 0x23, masked with 7.
    EXPECT_EQ((msp430_reg(0x23) >> 4) & 0x7, 0);
    ASSERT_EQ(set("fan", "fan_level", "medium"), 0);
    EXPECT_EQ((msp430_reg(0x23) >> 4) & 0x7, 0);
    ASSERT_EQ(switch_func("fan", 1), 0);
    // Running sets the 4 bit and the low two bits carry the level: medium is 2, giving 6; turbo
    // below gives 7.
    EXPECT_EQ((msp430_reg(0x23) >> 4) & 0x7, 4 | 2);
    ASSERT_EQ(set("fan", "fan_level", "turbo"), 0);
    EXPECT_EQ((msp430_reg(0x23) >> 4) & 0x7, 4 | 3);

    // Its sensitivity shares a write with peaking's enable bit: edited
    // while focus assist is off, it leaves the peaking the operator has on,
    // and reaches the FPGA once focus assist is on.
    ASSERT_EQ(switch_func("peaking", 1), 0);
    // Kept so the check after the edit can show the new sensitivity was not written while focus
    // assist is off.
    const int threshold_before = fpga_reg(0x18);
    ASSERT_EQ(set("focus_assist", "focus_assist_threshold", 11), 0);
    EXPECT_EQ(fpga_reg(0x09) >> 7, 1) << "peaking still on";
    EXPECT_EQ(fpga_reg(0x18), threshold_before);
    ASSERT_EQ(switch_func("focus_assist", 1), 0);
    // The sensitivity maps to 105 - 5 * value, here 105 - 55 = 50; the table above agrees, with 1
    // giving 100 and 20 giving 5.
    EXPECT_EQ(fpga_reg(0x18), 105 - 5 * 11);
    EXPECT_EQ(fpga_reg(0x09) >> 7, 0) << "peaking gives way";
    // Switched off again so the background check below starts with focus assist off.
    ASSERT_EQ(switch_func("focus_assist", 0), 0);

    // Focus assist shows its mono background only while on.
    ASSERT_EQ(set("focus_assist", "focus_assist_background", "b_w"), 0);
    EXPECT_EQ(fpga_reg(0x5e) & 1, 0);
    ASSERT_EQ(switch_func("focus_assist", 1), 0);
    EXPECT_EQ(fpga_reg(0x5e) & 1, 1);
    // Bit 7 of 0x40 follows focus assist as well as the background bit of 0x5e.
    EXPECT_EQ(fpga_reg(0x40) >> 7, 1);
    ASSERT_EQ(switch_func("focus_assist", 0), 0);
    EXPECT_EQ(fpga_reg(0x5e) & 1, 0);
    EXPECT_EQ(fpga_reg(0x40) >> 7, 0);
}

// Enabling sets bit 0x40 of MSP430 register 0x08; the level is the low two bits of 0x0a.
TEST_F(comp_handlers_test, HandDetectionReachesTheMsp430)
{
    ASSERT_EQ(switch_func("prox_sensor", 0), 0);
    EXPECT_EQ(msp430_reg(0x08) & 0x40, 0);
    ASSERT_EQ(switch_func("prox_sensor", 1), 0);
    EXPECT_EQ(msp430_reg(0x08) & 0x40, 0x40);
    // The first std::pair fixes the element type; the level saturates at 3, so high and max both
    // give 3.
    for (auto [key, level] : {std::pair{"low", 0}, {"medium", 1}, {"medium_high", 2}, {"high", 3}, {"max", 3}}) {
        ASSERT_EQ(set("prox_sensor", "prox_sensor", key), 0);
        EXPECT_EQ(msp430_reg(0x0a) & 0x3, level) << key;
    }
}

// Reads the smart-key model's own getters instead of registers.
TEST_F(comp_handlers_test, SmartKeySettingsReachTheKeyBindingModel)
{
    // (The on-screen controls' handlers are tested with the controls.)
    struct {
        const char *prop;
        const char *text;
        // Getter used to read the model back after the set.
        int (*get)();
        int expected;
    } cases[] = {
        {"smartkeys_timeout", "1", smart_get_timeout, 1000},  {"smartkeys_timeout", "5", smart_get_timeout, 5000},
        {"smartkeys_timeout", "7", smart_get_timeout, 10000}, {"smartkeys_detail", "advanced", smart_get_detail, 1},
        {"smartkeys_detail", "simple", smart_get_detail, 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.prop) + " " + c.text);
        ASSERT_EQ(set("smartkeys", c.prop, c.text), 0);
        EXPECT_EQ(c.get(), c.expected);
    }
    // Sunhood mode is an on/off function, not a property, so it goes through switch_func.
    ASSERT_EQ(switch_func("sunhood_mode", 1), 0);
    EXPECT_EQ(smart_get_sunhood_mode(), 1);
    ASSERT_EQ(switch_func("sunhood_mode", 0), 0);
    EXPECT_EQ(smart_get_sunhood_mode(), 0);
}

// Selecting HDMI input after SDI input and two outputs were on leaves the new input as the only
// function on.
TEST_F(comp_handlers_test, SelectingAnInputLeavesItAloneWithEveryOutputOff)
{
    ASSERT_EQ(switch_func("input_sdi", 1), 0);
    ASSERT_EQ(switch_func("output_sdi", 1), 0);
    ASSERT_EQ(switch_func("output_wireless", 1), 0);
    ASSERT_EQ(switch_func("input_hdmi", 1), 0);
    for (const char *f : {"input_sdi", "output_sdi", "output_hdmi", "output_wireless"}) {
        EXPECT_EQ(onoff(f), 0) << f;
        // The stored on/off key is checked as well as the function's state, so the switch-off
        // reaches the configuration and not only the controller.
        EXPECT_EQ(config_ctrl_get_int(func(f)->onoff_key), 0) << f;
    }
    EXPECT_EQ(onoff("input_hdmi"), 1);
    // The FPGA's input select register and both output fields reflect the HDMI input with its
    // outputs off; the MSP430 values at 0x50 to 0x52 are checked as they stand.
    EXPECT_EQ(fpga_reg(0x00), 16) << "HDMI input";
    EXPECT_EQ(fpga_reg(0x01) & 0x3, 0) << "SDI output off";
    EXPECT_EQ((fpga_reg(0x01) >> 4) & 0x3, 0) << "HDMI output off";
    EXPECT_EQ(msp430_reg(0x50), 0x01);
    EXPECT_EQ(msp430_reg(0x51), 0xD1);
    EXPECT_EQ(msp430_reg(0x52), 0x00);
}

// Pairs of input and output: a refused output must stay off in the controller's on/off, its
// function state and the stored key alike.
TEST_F(comp_handlers_test, OutputsThatCannotWorkAreRefused)
{
    struct {
        const char *input;
        const char *output;
        bool accepted;
    } cases[] = {
        {"input_composite", "output_hdmi", false}, {"input_composite", "output_sdi", false},
        {"input_sdi2", "output_sdi", false},       {"input_sdi2", "output_hdmi", true},
        {"input_hdmi", "output_sdi", true},        {"input_composite", "output_wireless", true},
    };
    // Each row selects its input first, and an input switch turns every output off, so each output
    // is judged against that input alone.
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.output);
        ASSERT_EQ(switch_func(c.input, 1), 0);
        ASSERT_EQ(switch_func(c.output, 1), 0);
        EXPECT_EQ(onoff(c.output), c.accepted ? 1 : 0);
        EXPECT_EQ(state(c.output), c.accepted ? COMP_FUNC_ON : COMP_FUNC_OFF);
        EXPECT_EQ(config_ctrl_get_int(func(c.output)->onoff_key), c.accepted ? 1 : 0);
    }
    // The last accepted switch routes: wireless out from composite.
    EXPECT_EQ(msp430_reg(0x51), 0xE1);
    EXPECT_EQ((fpga_reg(0x01) >> 4) & 0x3, 1) << "HDMI output passes the picture on";
}

// Collects one "name value" line per change reported to the listener, in the order reported.
struct change_trace {
    std::vector<std::string> lines;
    compctrl_listener_t listener{};
};

// The listener's user pointer is the change_trace itself; only the integer part of the value is
// recorded.
void trace_prop(const comp_prop_t *prop, const comp_prop_val_t *value, void *user)
{
    static_cast<change_trace *>(user)->lines.push_back(std::string(prop->name) + " " + std::to_string(value->integer));
}

// Setting one zebra limit past the other pushes the other along with it, and the pushed limit is
// reported first: an upper of 40 under a lower of 95 yields lower 40 then upper 40.
TEST_F(comp_handlers_test, ZebraLimitsStayInOrder)
{
    // Switched on before the listener is added, so the switch-on's own changes are not traced.
    ASSERT_EQ(switch_func("zebra1", 1), 0); // both limits reach their registers
    change_trace trace;
    trace.listener = {trace_prop, nullptr, &trace};
    // The listener points at the local trace, so it is removed before the test returns.
    compctrl_add_listener(&trace.listener);
    struct {
        const char *prop;
        int value;
        std::vector<std::string> told;
        int lower, upper; // afterwards
    } steps[] = {
        {"zebra1_lower_limit", 95, {"zebra1_lower_limit 95"}, 95, 100},
        {"zebra1_upper_limit", 40, {"zebra1_lower_limit 40", "zebra1_upper_limit 40"}, 40, 40},
        {"zebra1_lower_limit", 100, {"zebra1_upper_limit 100", "zebra1_lower_limit 100"}, 100, 100},
        {"zebra1_lower_limit", -7, {"zebra1_lower_limit -7"}, -7, 100},
    };
    for (auto &s : steps) {
        SCOPED_TRACE(std::string(s.prop) + " " + std::to_string(s.value));
        trace.lines.clear();
        ASSERT_EQ(set("zebra1", s.prop, s.value), 0);
        EXPECT_EQ(trace.lines, s.told);
        EXPECT_EQ(config_ctrl_get_int("opt.zebra1.lower_limit"), s.lower);
        EXPECT_EQ(config_ctrl_get_int("opt.zebra1.upper_limit"), s.upper);
        // Percentages as 8-bit video levels: 0 is 16, 100 is 235.
        EXPECT_EQ(fpga_reg(0x4c), (s.lower * 219 + 1650) / 100);
        EXPECT_EQ(fpga_reg(0x4b), (s.upper * 219 + 1650) / 100);
    }
    compctrl_remove_listener(&trace.listener);
}

// The size decides who draws the waveform: small and full width are drawn by the FPGA, full screen
// by the software scope.
TEST_F(comp_handlers_test, TheWaveformMovesBetweenTheFpgaAndTheSoftwareScope)
{
    ASSERT_EQ(set("waveform", "waveform_size", "small"), 0);
    ASSERT_EQ(set("waveform", "waveform_location", "upper_left"), 0);
    ASSERT_EQ(set("waveform", "waveform_style", "blue_chrominance"), 0);
    ASSERT_EQ(set("waveform", "waveform_opacity", 50), 0);
    ASSERT_EQ(switch_func("waveform", 1), 0);
    // The size sits in bits 0 and 1 of 0x5f, the location in bits 2 and 3; style and opacity share
    // 0x5a the same way.
    EXPECT_EQ(fpga_reg(0x5f) & 0x3, 2) << "small";
    EXPECT_EQ((fpga_reg(0x5f) >> 2) & 0x3, 2) << "upper left";
    EXPECT_EQ(fpga_reg(0x5a) & 0x3, 1) << "blue chrominance";
    EXPECT_EQ((fpga_reg(0x5a) >> 2) & 0x3, 2) << "opacity 50";

    // Bit 0x20 of 0x41 is the FPGA's waveform enable.
    EXPECT_NE(fpga_reg(0x41) & 0x20, 0) << "the FPGA draws it";

    log_.clear();
    ASSERT_EQ(set("waveform", "waveform_size", "full_screen"), 0);
    // The software scope takes the settings (below, with the overlays) and
    // the FPGA's waveform goes off.
    EXPECT_EQ(fpga_reg(0x41) & 0x20, 0);
    // The software scope is handed every setting and logs those it cannot use.
    EXPECT_TRUE(log_.has("overlay waveform doesn't support opacity\n"));

    log_.clear();
    // Changed while the software scope draws; the FPGA field keeps 2 (50 %) until the FPGA takes
    // the waveform back.
    ASSERT_EQ(set("waveform", "waveform_opacity", 75), 0);
    EXPECT_EQ((fpga_reg(0x5a) >> 2) & 0x3, 2) << "the FPGA no longer draws it";

    // Back on the FPGA, all settings are replayed: the opacity of 75 set meanwhile becomes field
    // value 1, and the settings the FPGA lacks are logged.
    ASSERT_EQ(set("waveform", "waveform_size", "full_width"), 0);
    EXPECT_EQ(fpga_reg(0x5f) & 0x3, 0) << "full width";
    EXPECT_EQ((fpga_reg(0x5f) >> 2) & 0x3, 0) << "wide waveforms take location 0";
    EXPECT_EQ(fpga_reg(0x5a) & 0x3, 1) << "style";
    EXPECT_EQ((fpga_reg(0x5a) >> 2) & 0x3, 1) << "the opacity set meanwhile";
    EXPECT_TRUE(log_.has("fpga waveform doesn't support intensity\n"));
    EXPECT_TRUE(log_.has("fpga waveform doesn't support resolution\n"));
    EXPECT_TRUE(log_.has("fpga waveform doesn't support scale\n"));
    EXPECT_NE(fpga_reg(0x41) & 0x20, 0) << "the FPGA draws it again";

    // 60 % has no level of its own: drawn opaque, as 100 %.
    ASSERT_EQ(set("waveform", "waveform_opacity", 60), 0);
    EXPECT_EQ((fpga_reg(0x5a) >> 2) & 0x3, 0);
}

// The first switch-on after a start, with a style and size stored: the
// style is applied before the size, and reaches whichever draws it.
TEST_F(comp_handlers_test, AStoredStyleReachesTheWaveformAtTheFirstSwitchOn)
{
    // Each row stores size and style while the waveform is off, forgets the handlers' state, and
    // checks the first switch-on still writes the style's mode bits.
    struct {
        const char *style, *size;
        int mode; // the FPGA's mode bits
    } cases[] = {
        {"red_chrominance", "small", 2},
        {"blue_chrominance", "small", 1},
        {"red_chrominance", "full_width", 2},
        {"luminance", "small", 0},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + c.size);
        // Off first so the size and style are stored without being applied.
        ASSERT_EQ(switch_func("waveform", 0), 0);
        ASSERT_EQ(set("waveform", "waveform_size", c.size), 0);
        ASSERT_EQ(set("waveform", "waveform_style", c.style), 0);
        // As a new start finds them: stored, the handlers' state fresh.
        comp_handlers_reset();
        // Mode bits 3 match no row, so a check only passes if the switch-on really writes the
        // style.
        sim_fpga_get(sim())->set_reg(0x5a, 0x03);
        ASSERT_EQ(switch_func("waveform", 1), 0);
        EXPECT_EQ(fpga_reg(0x5a) & 0x3, c.mode);
        EXPECT_NE(fpga_reg(0x41) & 0x20, 0) << "the FPGA draws it";
    }
}

// The expected levels scale a full level by the percentage and truncate: HB's full level is 49151,
// so 1 % gives 491; SB's is 65535, so 50 % gives 32767; the OLED panel is left as it was.
TEST_F(comp_handlers_test, BacklightByModel)
{
    struct {
        hw_model model;
        int value;
        int level; // -1: the backlight is left alone
    } cases[] = {
        {HW_MODEL_HB, 100, 49151}, {HW_MODEL_SB, 100, 65535}, {HW_MODEL_SB, 50, 32767},
        {HW_MODEL_HB, 1, 491},     {HW_MODEL_OLED, 100, -1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.value));
        sim_msp430_get(sim())->set_reg(0x12, 0x12); // a level the handler did not write
        sim_msp430_get(sim())->set_reg(0x13, 0x34);
        // Read after the preset so the OLED row can compare against a level the handler never
        // wrote.
        const uint16_t before = sim_msp430_get(sim())->backlight();
        // Only the simulated panel id changes per row, so the handler must find the panel at the
        // time the value is set.
        sim_msp430_get(sim())->set_panel(c.model == HW_MODEL_OLED ? 0x80 : c.model == HW_MODEL_HB ? 0x40 : 0x20);
        ASSERT_EQ(set("backlight", "backlight", c.value), 0);
        EXPECT_EQ(sim_msp430_get(sim())->backlight(), c.level < 0 ? before : c.level);
    }
}

// Reference tables are made by calling the correction directly on the FPGA LUT controller; the
// colorspace property must then reproduce them exactly.
TEST_F(comp_handlers_test, ColourSpaceByModel)
{
    ASSERT_EQ(fpga_clut_ctrl_init(), 0);
    // Returns the table after the LUT controller goes idle; EXPECT_EQ is used because ASSERT_EQ
    // cannot be used in a lambda that returns a value.
    auto screen_lut = [&] {
        EXPECT_EQ(fpga_clut_ctrl_wait_idle(), 0);
        return sim_fpga_get(sim())->lut(FPGA_LUT_SCREEN_PRIMARY);
    };
    struct {
        uint8_t panel;
        const char *key;
        int type;
    } cases[] = {
        {0x80, "rec_709", FPGA_CLUT_CORRECTION_REC709_OLED},      {0x40, "rec_709", FPGA_CLUT_CORRECTION_REC709_HB},
        {0x20, "rec_709", FPGA_CLUT_CORRECTION_REC709_SB},        {0x80, "dci_p3", FPGA_CLUT_CORRECTION_DCI_P3},
        {0x80, "rec_601_ntsc", FPGA_CLUT_CORRECTION_REC601_NTSC},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " on panel " + std::to_string(c.panel));
        sim_msp430_get(sim())->set_panel(c.panel);
        fpga_clut_screen_set_correction_type(FPGA_CLUT_CORRECTION_NATIVE);
        const auto native = screen_lut();
        fpga_clut_screen_set_correction_type(c.type);
        const auto wanted = screen_lut();
        // The two tables must differ, or the checks below could not tell the native from the
        // wanted correction.
        ASSERT_NE(native, wanted);
        ASSERT_EQ(set("colorspace", "colorspace", "native"), 0);
        EXPECT_EQ(screen_lut(), native);
        ASSERT_EQ(set("colorspace", "colorspace", c.key), 0);
        EXPECT_EQ(screen_lut(), wanted);
    }
    // Keys and models it does not know change nothing.
    const auto before = screen_lut();
    ASSERT_EQ(set("colorspace", "colorspace", "adobe_rgb"), 0);
    EXPECT_TRUE(log_.has("unsupported colorspace\n"));
    // Panel id 0 matches none of the three panels used above.
    sim_msp430_get(sim())->set_panel(0x00);
    ASSERT_EQ(set("colorspace", "colorspace", "rec_709"), 0);
    EXPECT_TRUE(log_.has("unsupported hw model for rec_709colorspace\n"));
    EXPECT_EQ(screen_lut(), before);
    fpga_clut_ctrl_uninit();
}

// A profile from an SD card is outside input: out-of-range numbers are
// kept within the catalogue before any setter sees them, and locations
// stay on the card.
TEST_F(comp_handlers_test, AProfileWithBadValuesLoadsSafely)
{
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    ASSERT_EQ(config_ctrl_save("/media/sdcard/kt9.cnf"), 0);
    std::string profile = read_unit_file("/media/sdcard/kt9.cnf");
    // Replaces from the key to the end of its line; ASSERT_NE returns from the lambda only, not
    // from the test.
    auto replace = [&](const std::string &key, const std::string &value) {
        const size_t at = profile.find(key + ": ");
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = profile.find('\n', at);
        profile.replace(at, end - at, key + ": " + value);
    };
    replace("opt.peaking.on", "1");
    replace("opt.peaking.scaling_factor", "0");
    replace("opt.focus_assist.threshold", "50");
    replace("opt.zebra1.on", "7");
    replace("opt.zebra1.lower_limit", "-7");
    replace("opt.zebra1.upper_limit", "-40");
    replace("opt.backlight", "1000");
    replace("opt.horizon_sensitivity", "99");
    replace("opt.guide.horizon.dampening", "-3");
    // A relative location climbing out of the card through "..", and an absolute path outside it
    // below.
    replace("opt.image_capture.location", "'sdcard/../../media/flash'");
    replace("opt.image_overlay.specified", "'/etc/passwd'");
    write_unit_file("/media/sdcard/kt9.cnf", profile);

    // What loading a profile does: the file over the configuration, then
    // every value applied again.
    ASSERT_EQ(config_ctrl_load("/media/sdcard/kt9.cnf"), 0);
    // Without this step the loaded values would sit in the configuration without reaching the
    // hardware.
    compctrl_init_components();

    // A factor of 0 is raised to the minimum 1, and the register holds the factor minus one, as
    // the table's 16 giving 15 shows.
    EXPECT_EQ(value("peaking", "peaking_scaling_factor"), "1");
    EXPECT_EQ(fpga_reg(0x7b), 0) << "factor 1, not -1";
    // 50 is above the threshold's range and is brought down to 20.
    EXPECT_EQ(value("focus_assist", "focus_assist_threshold"), "20");
    EXPECT_EQ(state("zebra1"), COMP_FUNC_SUPPRESSED) << "on (7 is on), behind peaking";
    EXPECT_EQ(value("zebra1", "zebra1_lower_limit"), "-7") << "a negative value is a value";
    // The upper limit of -40 is raised to the lower limit, -7, keeping the pair in order.
    EXPECT_EQ(value("zebra1", "zebra1_upper_limit"), "-7");
    // 1000 is brought to 100 %, which on HB is the full 49151.
    EXPECT_EQ(sim_msp430_get(sim())->backlight(), 49151) << "100 % on the HB panel";
    // 99 is brought down to 15 before reaching the MSP430, so the driver never logs an invalid
    // value; the dampening of -3 likewise.
    EXPECT_EQ(msp430_reg(0x0c) & 0x0f, 15) << "horizon sensitivity";
    EXPECT_FALSE(log_.has("msp430: invalid horizon sensitivity value\n"));
    EXPECT_FALSE(log_.has("msp430: invalid horizon dampening value\n"));
    // A refused place becomes its default: the card for captures, none for
    // the overlay's file.
    EXPECT_EQ(value("image_capture", "image_capture_location"), "sdcard");
    EXPECT_EQ(value("image_overlay", "image_overlay_specified_location"), "");
    unmount_sdcard();
}

// Where the second video plane is and whether the picture shows beside it.
struct placed {
    unsigned w, h, x, y, zoom;
    bool picture;
    // The defaulted comparison lets EXPECT_EQ compare two placements field by field.
    bool operator==(const placed &) const = default;
};

// Google Test calls PrintTo to print a placed value when an expectation fails.
void PrintTo(const placed &p, std::ostream *o)
{
    *o << p.w << "x" << p.h << " at " << p.x << "," << p.y << " zoom " << p.zoom
       << (p.picture ? " over" : " instead of") << " the picture";
}

// The scope functions and properties on the overlays, as the panel's second
// video plane shows them.
class scope_handlers_test : public comp_handlers_test
{
protected:
    // The display, framebuffer and overlays are set up before the base SetUp, so the overlays
    // exist when the controller applies the stored values.
    void SetUp() override
    {
        display_ = sim_display_of(sim());
        ASSERT_EQ(kt9_fb_init({1280, 800}, {1280, 720}), 0);
        plat_chdir("/kt9/app");
        ASSERT_EQ(overlays_init(), 0);
        comp_handlers_test::SetUp();
    }
    // Torn down in the reverse order of SetUp.
    void TearDown() override
    {
        comp_handlers_test::TearDown();
        overlays_uninit();
        kt9_fb_uninit();
    }
    // Plane 3 carries the scope and must be shown; picture is true while plane 1 is not blanked.
    placed scope_plane() const
    {
        auto p = display_->plane(3);
        EXPECT_FALSE(p.blanked);
        return {p.var.xres, p.var.yres, p.x, p.y, p.zoom_v, !display_->plane(1).blanked};
    }
    std::shared_ptr<sim_display> display_;
};

// Rows run in order, so each row's placement depends on the settings left by the rows before it.
TEST_F(scope_handlers_test, ScopeSettingsPlaceTheScope)
{
    struct {
        const char *func, *prop, *value;
        placed plane;
    } cases[] = {
        {"vectorscope", "vectorscope_location", "upper_left", {256, 256, 0, 40, 0, true}},
        {"vectorscope", "vectorscope_size", "large", {512, 512, 0, 40, 0, true}},
        {"vectorscope", "vectorscope_location", "nowhere", {512, 512, 768, 40, 0, true}},
        {"vectorscope", "vectorscope_size", "full_screen", {768, 768, 256, 16, 0, false}},
        {"vectorscope", "vectorscope_size", "tiny", {256, 256, 1024, 40, 0, true}},
        {"luma_histogram", "luma_histogram_size", "small", {256, 288, 1024, 472, 0, true}},
        {"luma_histogram", "luma_histogram_location", "lower_left", {256, 288, 0, 472, 0, true}},
        {"luma_histogram", "luma_histogram_size", "full_width", {1280, 288, 0, 472, 0, true}},
        {"luma_histogram", "luma_histogram_size", "full_screen", {1280, 576, 0, 112, 1, false}},
        {"ycbcr_parade", "ycbcr_parade_size", "full_width", {1280, 288, 0, 472, 0, true}},
        {"ycbcr_parade", "ycbcr_parade_size", "full_screen", {1280, 576, 0, 112, 1, false}},
    };
    // Positions follow a 1280 by 800 panel: the small histogram ends at 472 + 288 = 760, 40 from
    // the bottom, and the full-screen vectorscope is centred at ((1280 - 768) / 2, (800 - 768) /
    // 2) = (256, 16).
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.prop << " " << c.value);
        ASSERT_EQ(switch_func(c.func, 1), 0);
        ASSERT_EQ(set(c.func, c.prop, c.value), 0);
        EXPECT_EQ(scope_plane(), c.plane);
    }
    // One scope at a time: the function map switches the parade off.
    ASSERT_EQ(switch_func("vectorscope", 1), 0);
    EXPECT_EQ(onoff("ycbcr_parade"), 0);
    EXPECT_EQ(scope_plane(), (placed{256, 256, 1024, 40, 0, true}));
    ASSERT_EQ(switch_func("vectorscope", 0), 0);
    // With no scope on, plane 3 is blanked and the picture plane shows again.
    EXPECT_TRUE(display_->plane(3).blanked);
    EXPECT_FALSE(display_->plane(1).blanked);
}

// What scope visibility will show once the waveform is drawn by software:
// the full-screen plane, with the scale the property gives.
TEST_F(scope_handlers_test, FullScreenWaveformTakesItsScale)
{
    ASSERT_EQ(set("waveform", "waveform_size", "full_screen"), 0);
    ASSERT_EQ(set("waveform", "waveform_scale", "0_100_ire"), 0);
    ASSERT_EQ(overlays_show(OVERLAY_WAVEFORM), 0);
    // The 0-100 IRE scale takes 512 lines centred at (800 - 512) / 2 = 144, and 0-255 takes 576
    // lines at 112.
    EXPECT_EQ(scope_plane(), (placed{1280, 512, 0, 144, 1, false}));
    ASSERT_EQ(set("waveform", "waveform_scale", "0_255"), 0);
    EXPECT_EQ(scope_plane(), (placed{1280, 576, 0, 112, 1, false}));
}

// The clock stands still between the steps of a test: set up on the
// auto-advancing clock (the drivers wait on it while they start), then the
// test moves it by hand.
class comp_actions_test : public comp_handlers_test
{
protected:
    void SetUp() override
    {
        comp_handlers_test::SetUp();
        // Switched only after the base setup, which needs the auto-advancing clock while the
        // drivers start.
        sim().clock().set_mode(sim_clock::mode::manual);
    }
    // Looks the action up by name and returns what executing it returns.
    int run(const char *name) { return compctrl_exec_action(compctrl_find_action(name)); }
    // Moves the clock and runs what is due.
    void pass(int ms)
    {
        // Due tasks run only when tasks_run is called, so a test can stop one millisecond short of
        // a deadline and check nothing happened yet.
        sim().clock().advance_ms(static_cast<uint64_t>(ms));
        tasks_run();
    }
    void TearDown() override
    {
        // Restored before the base teardown, matching how SetUp ran the base setup.
        sim().clock().set_mode(sim_clock::mode::auto_advance);
        sysmsg_clear();
        comp_handlers_test::TearDown();
    }
};

// Each row gives an action's message, when its work happens and when the message clears, both
// timed from the action; each is checked one millisecond early and again on time.
TEST_F(comp_actions_test, MessagesAndDelays)
{
    auto chip = sim_msp430_get(sim());
    struct {
        const char *action;
        const char *message;
        int effect_after_ms;               // when the work happens
        std::function<bool()> effect_done; // the work
        int cleared_after_ms;              // when the message goes
    } cases[] = {
        {"fpga_reset", "Resetting FPGA...", 500, [&] { return chip->fpga_resets() == 1; }, 500},
        {"horizon_setzero", "Zeroing horizon indicator...", 500, [&] { return chip->calibrations() == 1; }, 6500},
        {"logdebug_enable", "Enabled debug logging", 0, [] { return (log_level_get_mask() & LOG_dbg) != 0; }, 2000},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.action);
        // The log is reset and info enabled so the sysmsg info line can be found with log_.has.
        log_reset();
        log_level_enable(LOG_info);
        ASSERT_EQ(run(c.action), 0);
        EXPECT_TRUE(log_.has(std::string("sysmsg: info set: '") + c.message + "': ''\n"));
        // Debug logging takes effect at once, so its row has no delay to check.
        if (c.effect_after_ms > 0) {
            pass(c.effect_after_ms - 1);
            EXPECT_FALSE(c.effect_done()) << "not before its time";
            pass(1);
        }
        EXPECT_TRUE(c.effect_done());
        // Time already spent since the action, so the clear delay is crossed from there: for the
        // horizon, 500 then 5999 more with the message up, then 1 to reach 6500.
        int at = std::max(c.effect_after_ms, 0);
        // For the FPGA reset the message clears when the work happens, so no further time is
        // passed.
        if (c.cleared_after_ms > at) {
            pass(c.cleared_after_ms - at - 1);
            EXPECT_EQ(sysmsg_is_pending(), 1) << "still up";
            pass(1);
        }
        EXPECT_EQ(sysmsg_is_pending(), 0) << "cleared";
        log_.clear();
    }
}

// Each run reads the parameter file and writes back the other value, showing which way it went.
TEST_F(comp_actions_test, TogglesShowWhatTheyDid)
{
    const std::string path = "/sys/module/davinci_display/parameters/frame_sync_enable";
    ASSERT_EQ(read_unit_file(path), "0\n");
    ASSERT_EQ(run("frame_sync_enable"), 0);
    EXPECT_EQ(read_unit_file(path), "1\n") << "written at the start of the file";
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Enabled frame sync': ''\n"));
    ASSERT_EQ(run("frame_sync_enable"), 0);
    EXPECT_EQ(read_unit_file(path), "0\n");
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Disabled frame sync': ''\n"));
    pass(2000);
    EXPECT_EQ(sysmsg_is_pending(), 0);

    // Two runs must restore the frame debug value; the order of the two messages in the log shows
    // enable came before disable.
    const int before = videoin_frame_debug_get();
    ASSERT_EQ(run("frame_debug_enable"), 0);
    ASSERT_EQ(run("frame_debug_enable"), 0);
    EXPECT_EQ(videoin_frame_debug_get(), before);
    const int on = log_.index_of("sysmsg: info set: 'Enabled frame debugging': ''\n");
    const int off = log_.index_of("sysmsg: info set: 'Disabled frame debugging': ''\n");
    EXPECT_GE(on, 0);
    EXPECT_GT(off, on);

    // host maps the unit's path to the file the simulation keeps on the host.
    std::filesystem::remove(host(path));
    // A missing file and an empty file fail with different log lines, and the action returns -1
    // for both.
    EXPECT_EQ(run("frame_sync_enable"), -1);
    EXPECT_TRUE(log_.has("failed to open frame_sync_enable\n"));
    write_unit_file(path, "");
    EXPECT_EQ(run("frame_sync_enable"), -1);
    EXPECT_TRUE(log_.has("failed to read from frame_sync_enable\n"));
}

// Without a card both actions return 0 and leave no system message.
TEST_F(comp_actions_test, ProfilesNeedTheCard)
{
    // Without a card nothing is written or read.
    ASSERT_EQ(run("config_save_execute"), 0);
    ASSERT_EQ(run("config_load_execute"), 0);
    EXPECT_EQ(sysmsg_is_pending(), 0);

    // Mounting waits on the clock.
    sim().clock().set_mode(sim_clock::mode::auto_advance);
    ASSERT_TRUE(sim_sdcard_insert(sim()));
    ASSERT_EQ(mount_sdcard(), 0);
    sim().clock().set_mode(sim_clock::mode::manual);
    ASSERT_EQ(run("config_load_execute"), 0);
    EXPECT_EQ(sysmsg_is_pending(), 0) << "no profile to load yet";

    ASSERT_EQ(set("peaking", "peaking_scaling_factor", 3), 0);
    ASSERT_EQ(run("config_save_execute"), 0);
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Saving to SD card...': ''\n"));
    // The save runs 10 ms after the action, so the file is still empty one millisecond before.
    pass(9);
    EXPECT_EQ(read_unit_file("/media/sdcard/kt9.cnf"), "");
    pass(1);
    EXPECT_NE(read_unit_file("/media/sdcard/kt9.cnf").find("opt.peaking.scaling_factor: 3\n"), std::string::npos);
    EXPECT_EQ(sysmsg_is_pending(), 0);

    ASSERT_EQ(run("config_load_execute"), 0);
    EXPECT_TRUE(log_.has("sysmsg: info set: 'Loading from SD card...': ''\n"));
    // The load likewise takes 10 ms, after which the message has cleared and the value read back
    // is the profile's.
    pass(10);
    EXPECT_EQ(sysmsg_is_pending(), 0);
    EXPECT_EQ(value("peaking", "peaking_scaling_factor"), "3") << "the profile is loaded";
    sim().clock().set_mode(sim_clock::mode::auto_advance);
    unmount_sdcard();
}

} // namespace
