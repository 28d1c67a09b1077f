/*
 * Brings up the controls' world in the program's start-up order: logging, working directory,
 * MSP430 with the model's panel bits, FPGA, the configuration at the model's defaults, then the
 * dialog services. The destructor takes it down in roughly reverse order. start_features
 * optionally adds compctrl, and its flag makes the destructor undo that only when it ran. set and
 * switch_func look up a function or property by name and change it through the controller, so its
 * real handlers and results are exercised.
 */
#include "controls_fixture.h"

#include "app/catalog/comp_catalog.h"
#include "app/catalog/comp_handlers.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/ui/response_ctrl.h"
#include "app/ui/ui_resources.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"
#include "features_fixture.h"

controls_fixture::controls_fixture(hw_model model)
{
    log_level_enable(LOG_dbg);
    EXPECT_EQ(plat_chdir("/kt9/app"), 0);
    // The panel bits are set on the simulated MSP430 before msp430_init runs.
    msp430().set_panel(panel_bits(model));
    EXPECT_EQ(msp430_init(), 0);
    EXPECT_EQ(fpga_init(), 0);
    EXPECT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
    // The model's definitions go in before the defaults are restored from them.
    config_def_init_for_model(model);
    EXPECT_EQ(config_ctrl_restore_defaults(0), 0);
    start_dialogs();
}

controls_fixture::~controls_fixture()
{
    if (features_) {
        compctrl_uninit();
        comp_handlers_reset();
    }
    stop_dialogs();
    config_ctrl_uninit();
    ui_resources_release();
    fpga_uninit();
    // The MSP430's event thread sees a stop only when its poll times out,
    // which a test's manual clock would never let happen.
    with_clock_running([] { msp430_uninit(); });
    log_reset();
}

void controls_fixture::start_features()
{
    ASSERT_EQ(compctrl_init(&compctrl_catalog, &comp_handlers), 0);
    features_ = true;
}

int controls_fixture::offer(enum event_type type, enum event_category category)
{
    // The event is stamped with the current monotonic time.
    struct event e = {category, type, plat_monotonic_ms(), 0};
    return response_ctrl_process_event(&e);
}

image_t *controls_fixture::graphic(const char *name)
{
    return ui_resources_image((std::string("../graphics/") + name).c_str());
}

int controls_fixture::set(const char *func_name, const char *prop_name, const char *value)
{
    const comp_prop_t *p = compctrl_find_func_prop(compctrl_find_func(func_name), prop_name);
    EXPECT_NE(p, nullptr) << prop_name;
    comp_prop_val_t v{};
    v.is_string = 1;
    v.string = value;
    return compctrl_set_prop_val(p, &v);
}

int controls_fixture::set(const char *func_name, const char *prop_name, int value)
{
    const comp_prop_t *p = compctrl_find_func_prop(compctrl_find_func(func_name), prop_name);
    EXPECT_NE(p, nullptr) << prop_name;
    comp_prop_val_t v{};
    v.integer = value;
    return compctrl_set_prop_val(p, &v);
}

int controls_fixture::switch_func(const char *name, int on)
{
    const comp_func_t *f = compctrl_find_func(name);
    EXPECT_NE(f, nullptr) << name;
    return compctrl_set_func_onoff(f, on);
}

// The simulator's device models, for acting on the hardware side directly.
sim_msp430 &controls_fixture::msp430() { return *sim_msp430_get(sim()); }

sim_fpga &controls_fixture::fpga() { return *sim_fpga_get(sim()); }

rect_t controls_fixture::where(widget_t *w)
{
    rect_t r{};
    widget_get_location(w, &r.orig.x, &r.orig.y, &r.size.w, &r.size.h);
    return r;
}
