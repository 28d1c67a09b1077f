// Look control's world on a simulated monitor of 1280 x 800: the flash
// mounted, the configuration with the product's defaults, the feature model
// with recording handlers, the look stores, the FPGA and its colour-LUT
// controller, timer tasks, system messages, dialogs and notices. Look
// control itself is started by each test (look_ctrl_init), after it has
// prepared the configuration and the files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/color/look_ctrl.h"
#include "brenmar/devices/fpga.h"
#include "dialogs_fixture.h"
#include "features_fixture.h"
#include "sim/models/sim_fpga.h"

// A look named `name` of one grade node that lifts the overall luma by
// `luma` percent; the caller destroys it.
look_t *grade_look(const char *name, int luma = 40);
// A look without a name of grade nodes whose overall luma are `lumas`, in
// order; the caller destroys it.
look_t *graded_look(const std::vector<int> &lumas);

class looks_fixture : public dialogs_fixture
{
protected:
    looks_fixture();
    ~looks_fixture() override;

    // Waits until the colour-LUT controller has sent everything.
    void idle();
    // A LUT as the FPGA holds it once the controller is idle.
    std::vector<uint8_t> lut(fpga_lut_sel sel);
    // A string of the configuration, "(none)" when missing.
    std::string str(const char *key);
    std::string slot_path(int slot);
    // The name of the slot's look ("" for none).
    std::string look_name(int slot);

    handler_recorder rec_;
    std::shared_ptr<sim_fpga> fpga_;
    // The screen LUT without a look.
    std::vector<uint8_t> identity_;
};
