/*
 * Sets up and tears down the configuration, the device drivers and the component controller for
 * feature tests, and wraps the controller's lookups, getters and setters so that a failure is
 * recorded together with the name involved. A test calls start_config, then start_devices when the
 * real handlers must reach the simulated chips, then start_controller; the destructor undoes these
 * in reverse. handler_recorder supplies another handler table whose plain functions reach the
 * recorder through a file-level pointer, so that table works only while a recorder object exists.
 */
#include "features_fixture.h"

#include "app/catalog/comp_catalog.h"
#include "app/catalog/comp_handlers.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "brenmar/base/log.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"

namespace
{

// Set by the newest handler_recorder; the handler functions take no context argument, so this
// pointer is how they find it.
handler_recorder *recorder = nullptr;

int answer(const std::string &name)
{
    // A name with no entry in results answers 0.
    auto it = recorder->results.find(name);
    return it == recorder->results.end() ? 0 : it->second;
}

int record_prop(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    // Integers print in decimal, strings as given and a null string as "(null)", giving lines such
    // as "prop NAME 40".
    std::string v = value->is_string ? (value->string ? value->string : "(null)") : std::to_string(value->integer);
    recorder->calls.push_back(std::string("prop ") + prop->name + " " + v);
    return answer(prop->name);
}

int record_func(const comp_func_t *func, int on)
{
    recorder->calls.push_back(std::string("func ") + func->name + " " + std::to_string(on));
    return answer(func->name);
}

int record_action(const comp_action_t *action)
{
    recorder->calls.push_back(std::string("action ") + action->name);
    return answer(action->name);
}

// The buffer and size arguments are ignored; only the name is recorded.
int record_info(const comp_info_t *info, void *, int)
{
    recorder->calls.push_back(std::string("info ") + info->name);
    return answer(info->name);
}

const compctrl_handlers_t kRecorderTable = {record_prop, record_func, record_action, record_info};

} // namespace

uint8_t panel_bits(hw_model model)
{
    switch (model) {
    // Each known model sets a different single bit; HW_MODEL_UNKNOWN falls through to 0.
    case HW_MODEL_SB: return 0x20;
    case HW_MODEL_HB: return 0x40;
    case HW_MODEL_OLED: return 0x80;
    case HW_MODEL_UNKNOWN: break;
    }
    return 0;
}

handler_recorder::handler_recorder() { recorder = this; }

handler_recorder::~handler_recorder()
{
    // Only the current recorder clears the pointer, so destroying an older recorder leaves a newer
    // one in place.
    if (recorder == this)
        recorder = nullptr;
}

const compctrl_handlers_t *handler_recorder::table() const { return &kRecorderTable; }

std::vector<std::string> handler_recorder::func_calls() const
{
    std::vector<std::string> out;
    // rfind at position 0 is a prefix test, so only lines that start with "func " are kept.
    for (auto &c : calls)
        if (c.rfind("func ", 0) == 0)
            out.push_back(c);
    return out;
}

features_test::features_test(sim_clock::mode clock_mode) : sim_test(clock_mode) { log_level_enable(LOG_dbg); }

features_test::~features_test()
{
    // Teardown runs in reverse of the start order: the controller and its handlers first, then the
    // configuration, then the drivers only when devices_ was set.
    compctrl_uninit();
    comp_handlers_reset();
    config_ctrl_uninit();
    if (devices_) {
        fpga_uninit();
        // The MSP430's event thread may be waiting out its poll time-out.
        with_clock_running([] { msp430_uninit(); });
    }
    log_reset();
}

void features_test::start_config(hw_model model)
{
    // The panel bits are put in place before the configuration starts; with no simulated MSP430
    // this step is skipped.
    if (auto chip = sim_msp430_get(sim()))
        chip->set_panel(panel_bits(model));
    // A failed ASSERT returns from this helper only, so the later steps are skipped while the test
    // goes on.
    ASSERT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
    config_def_init_for_model(model);
    ASSERT_EQ(config_ctrl_restore_defaults(0), 0);
}

void features_test::start_devices()
{
    ASSERT_EQ(msp430_init(), 0);
    ASSERT_EQ(fpga_init(), 0);
    // Set only after both drivers have started; the destructor decides on it whether to tear them
    // down.
    devices_ = true;
}

void features_test::start_controller(const compctrl_handlers_t *handlers)
{
    // A null `handlers` selects comp_handlers, the real table.
    ASSERT_EQ(compctrl_init(&compctrl_catalog, handlers ? handlers : &comp_handlers), 0);
}

const comp_func_t *features_test::func(const char *name)
{
    const comp_func_t *f = compctrl_find_func(name);
    // A missing function adds a failure naming it, and null is still returned to the caller.
    EXPECT_NE(f, nullptr) << name;
    return f;
}

const comp_prop_t *features_test::prop(const char *func_name, const char *name)
{
    // A null `func_name` looks the name up among the global properties, otherwise among the
    // properties of the named function.
    const comp_prop_t *p = func_name ? compctrl_find_func_prop(func(func_name), name) : compctrl_find_prop(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

int features_test::set(const char *func_name, const char *name, int value)
{
    // Zero-initialised, so is_string is 0 and the integer is the value taken.
    comp_prop_val_t v{};
    v.integer = value;
    return compctrl_set_prop_val(prop(func_name, name), &v);
}

int features_test::set(const char *func_name, const char *name, const char *value)
{
    comp_prop_val_t v{};
    v.is_string = 1;
    v.string = value;
    return compctrl_set_prop_val(prop(func_name, name), &v);
}

int features_test::switch_func(const char *name, int on) { return compctrl_set_func_onoff(func(name), on); }

std::string features_test::value(const char *func_name, const char *name)
{
    comp_prop_val_t v{};
    // Any nonzero result from the getter yields an empty string.
    if (compctrl_get_prop_val(prop(func_name, name), &v) != 0)
        return "";
    return v.is_string ? std::string(v.string) : std::to_string(v.integer);
}

int features_test::onoff(const char *name)
{
    // -1 remains unless the getter writes `on`.
    int on = -1;
    compctrl_get_func_onoff_value(func(name), &on);
    return on;
}

comp_func_state features_test::state(const char *name)
{
    // COMP_FUNC_OFF remains unless the getter writes `s`; a nonzero result adds a failure naming
    // the function.
    comp_func_state s = COMP_FUNC_OFF;
    EXPECT_EQ(compctrl_get_func_onoff_state(func(name), &s), 0) << name;
    return s;
}

// Reads the simulated chip's register directly rather than through the driver, so it shows what
// the handlers wrote.
uint8_t features_test::fpga_reg(uint8_t reg) { return sim_fpga_get(sim())->reg(reg); }

uint8_t features_test::msp430_reg(uint8_t reg) { return sim_msp430_get(sim())->reg(reg); }
