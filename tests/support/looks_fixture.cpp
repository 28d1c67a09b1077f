/*
 * Sets up look control's world and helpers that read it back. The constructor mounts the flash,
 * starts dialogs, brings up the FPGA and its colour-LUT controller, and loads the configuration
 * with the model's defaults. It then starts compctrl with rec_'s handler table, the look stores
 * and the LUT bypass. Finally it records the primary screen LUT as identity_ once the controller
 * is idle. The destructor stops look control and the rest in reverse order; grade_look and
 * graded_look build looks in memory for the tests.
 */
#include "looks_fixture.h"

#include <chrono>
#include <thread>

#include "app/catalog/comp_catalog.h"
#include "app/catalog/config_def.h"
#include "app/color/fpga_clut_ctrl.h"
#include "app/color/lut_bypass.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "app/looks/lookstore_ctrl.h"
#include "brenmar/base/log.h"
#include "flash_fixture.h"

look_t *grade_look(const char *name, int luma)
{
    // A one-node graded_look with its name set afterwards.
    look_t *look = graded_look({luma});
    look_set_name(look, name);
    return look;
}

look_t *graded_look(const std::vector<int> &lumas)
{
    look_t *look = look_new();
    // Each luma becomes one enabled grade node with its own fresh grade payload: {10, -20} gives
    // two nodes in that order, and an empty vector gives a look with no nodes.
    for (int luma : lumas) {
        look_node_t *node = look_node_new(LOOK_NODE_GRADE);
        auto *grade = look_gradenode_new();
        grade->overall.luma = luma;
        node->payload = grade;
        node->enabled = 1;
        linked_list_append(look->nodes, node);
    }
    return look;
}

looks_fixture::looks_fixture()
{
    log_level_enable(LOG_dbg);
    mount_flash(sim());
    start_dialogs();
    EXPECT_EQ(fpga_init(), 0);
    EXPECT_EQ(fpga_clut_ctrl_init(), 0);
    EXPECT_EQ(config_ctrl_init("/media/flash/kt9.cnf"), 0);
    config_def_init_for_model(HW_MODEL_HB);
    config_ctrl_restore_defaults(0);
    EXPECT_EQ(compctrl_init(&compctrl_catalog, rec_.table()), 0);
    EXPECT_EQ(lookstore_ctrl_init(), 0);
    lut_bypass_init();
    fpga_ = sim_fpga_get(sim());
    // Waits for the controller first, so identity_ holds what the FPGA has once everything is
    // sent, not a table still being written.
    EXPECT_EQ(fpga_clut_ctrl_wait_idle(), 0);
    identity_ = fpga_->lut(FPGA_LUT_SCREEN_PRIMARY);
}

looks_fixture::~looks_fixture()
{
    // Stopping the unsaved-look thread must not wait for a test's clock.
    sim().clock().set_mode(sim_clock::mode::auto_advance);
    // Look control is stopped here even though each test starts it itself.
    look_ctrl_uninit();
    lut_bypass_uninit();
    lookstore_ctrl_uninit();
    compctrl_uninit();
    config_ctrl_uninit();
    fpga_clut_ctrl_uninit();
    fpga_uninit();
    stop_dialogs();
    log_reset();
}

void looks_fixture::idle() { ASSERT_EQ(fpga_clut_ctrl_wait_idle(), 0); }

std::vector<uint8_t> looks_fixture::lut(fpga_lut_sel sel)
{
    // Waits for the controller to go idle before reading, as identity_ does.
    idle();
    return fpga_->lut(sel);
}

// A missing key reads as "(none)".
std::string looks_fixture::str(const char *key) { return config_ctrl_get_string(key).value_or("(none)"); }

std::string looks_fixture::slot_path(int slot)
{
    char buf[kLookPathMax];
    look_ctrl_get_look_path(slot, buf, sizeof(buf));
    return buf;
}

std::string looks_fixture::look_name(int slot)
{
    // Reads the name from a copy that is destroyed afterwards; a null copy or a null name gives
    // "".
    look_t *copy = look_ctrl_copy_look(slot);
    std::string name = copy && copy->name ? copy->name : "";
    look_destroy(copy);
    return name;
}
