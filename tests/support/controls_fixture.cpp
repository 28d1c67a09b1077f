#include "controls_fixture.h"

#include "app/base/tasks.h"
#include "app/config/config_ctrl.h"
#include "app/config/config_def.h"
#include "app/features/comp_catalog.h"
#include "app/features/comp_handlers.h"
#include "app/features/compctrl.h"
#include "app/main/ui_resources.h"
#include "app/ui/response_ctrl.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"

namespace
{

uint8_t panel_bits(hw_model model)
{
    switch (model) {
    case HW_MODEL_SB: return 0x20;
    case HW_MODEL_HB: return 0x40;
    case HW_MODEL_OLED: return 0x80;
    case HW_MODEL_UNKNOWN: break;
    }
    return 0;
}

} // namespace

controls_fixture::controls_fixture(hw_model model) : widgets_fixture(1280, 800)
{
    log_level_enable(LOG_dbg);
    EXPECT_EQ(plat_chdir("/kt9/app"), 0);
    msp430().set_panel(panel_bits(model));
    EXPECT_EQ(msp430_init(), 0);
    EXPECT_EQ(fpga_init(), 0);
    EXPECT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
    config_def_init_for_model(model);
    EXPECT_EQ(config_ctrl_restore_defaults(0), 0);
    tasks_init();
    event_init();
    response_ctrl_init();
    sysmsg_res_ = {mono(20), mono(30), ok_};
    sysmsg_init(&sysmsg_res_);
    confirm_res_ = {mono(24), mono(20), mono(20), 0xff20a200};
    confirm_ctrl_init(&confirm_res_);
    popup_res_ = {mono(30)};
    popup_init(&popup_res_);
}

controls_fixture::~controls_fixture()
{
    if (features_) {
        compctrl_uninit();
        comp_handlers_reset();
    }
    popup_uninit();
    confirm_ctrl_uninit();
    sysmsg_uninit();
    response_ctrl_uninit();
    event_uninit();
    tasks_uninit();
    config_ctrl_uninit();
    ui_resources_release();
    fpga_uninit();
    msp430_uninit();
    image_delete(ok_);
    log_reset();
}

void controls_fixture::start_features()
{
    ASSERT_EQ(compctrl_init(&compctrl_catalog, &comp_handlers), 0);
    features_ = true;
}

int controls_fixture::offer(enum event_type type, enum event_category category)
{
    struct event e = {category, type, plat_monotonic_ms(), 0};
    return response_ctrl_process_event(&e);
}

void controls_fixture::after(unsigned ms)
{
    plat_sleep_ms(ms);
    tasks_run();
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

sim_msp430 &controls_fixture::msp430() { return *sim_msp430_get(sim()); }

sim_fpga &controls_fixture::fpga() { return *sim_fpga_get(sim()); }

std::vector<widget_t *> controls_fixture::zorder()
{
    std::vector<widget_t *> out;
    for (linked_node_t *n = widgets_zorder()->head; n; n = n->next)
        out.push_back(static_cast<widget_t *>(n->data));
    return out;
}

rect_t controls_fixture::where(widget_t *w)
{
    rect_t r{};
    widget_get_location(w, &r.orig.x, &r.orig.y, &r.size.w, &r.size.h);
    return r;
}
