// The feature model on a simulated monitor: the configuration with the
// product's defaults for a chosen model, the component controller with the
// catalogue and either the real handlers (which reach the simulated FPGA
// and MSP430) or a recorder that writes down what the controller asks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/features/comp_types.h"
#include "brenmar/unit/hw_types.h"
#include "sim_fixture.h"

// The panel bits of the MSP430's status register that report `model`
// (none for an unknown panel).
uint8_t panel_bits(hw_model model);

// A handler table that records every call as a line ("prop NAME VALUE",
// "func NAME 0|1", "action NAME") and answers with the result set for the
// record's name (0 by default). One recorder at a time.
class handler_recorder
{
public:
    handler_recorder();
    ~handler_recorder();
    handler_recorder(const handler_recorder &) = delete;
    handler_recorder &operator=(const handler_recorder &) = delete;

    const compctrl_handlers_t *table() const;
    std::vector<std::string> calls;
    // Only the "func" lines, in order.
    std::vector<std::string> func_calls() const;
    std::map<std::string, int> results;
};

class features_test : public sim_test
{
protected:
    explicit features_test(sim_clock::mode clock_mode = sim_clock::mode::auto_advance);
    ~features_test() override;

    // The configuration controller with every default of `model` (no file,
    // no store thread), and the panel the MSP430 reports set to it.
    void start_config(hw_model model = HW_MODEL_HB);
    // The FPGA and MSP430 drivers, for the real handlers.
    void start_devices();
    // compctrl_init with the catalogue and `handlers` (the real ones when
    // NULL).
    void start_controller(const compctrl_handlers_t *handlers = nullptr);

    const comp_func_t *func(const char *name);
    // A function's property, or a global one when `func_name` is NULL.
    const comp_prop_t *prop(const char *func_name, const char *name);
    // Through compctrl_set_prop_val; its result.
    int set(const char *func_name, const char *name, int value);
    int set(const char *func_name, const char *name, const char *value);
    int switch_func(const char *name, int on);
    // The controller's value ("" for a string property without one).
    std::string value(const char *func_name, const char *name);
    int onoff(const char *name);
    comp_func_state state(const char *name);

    uint8_t fpga_reg(uint8_t reg);
    uint8_t msp430_reg(uint8_t reg);

    bool devices_ = false;
};
