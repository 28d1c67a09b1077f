// The on-screen controls' world on a simulated monitor of 1280 x 800: the
// MSP430 and FPGA drivers, the configuration with the product's defaults
// for a chosen model, the feature model with its real handlers, timer
// tasks, input events and responders, system messages, dialogs and
// notices. The working directory is the program's, so the graphics load
// as in kt9_app.
#pragma once

#include <string>
#include <vector>

#include "brenmar/unit/event.h"
#include "brenmar/unit/hw_types.h"
#include "dialogs_fixture.h"
#include "sim/models/sim_fpga.h"
#include "sim/models/sim_msp430.h"

class controls_fixture : public dialogs_fixture
{
protected:
    explicit controls_fixture(hw_model model = HW_MODEL_HB);
    ~controls_fixture() override;

    // compctrl with the catalogue and the real handlers.
    void start_features();
    // Offers one event to the responders; the stack's result.
    int offer(enum event_type type, enum event_category category = EVENT_CATEGORY_USER_INPUT);
    // A picture of "/kt9/graphics" as the controls load it.
    static image_t *graphic(const char *name);
    // The property set through the controller; its result.
    int set(const char *func_name, const char *prop_name, const char *value);
    int set(const char *func_name, const char *prop_name, int value);
    int switch_func(const char *name, int on);
    sim_msp430 &msp430();
    sim_fpga &fpga();
    static bool shown(widget_t *w) { return widget_get_enable(w) != 0; }
    static rect_t where(widget_t *w);

private:
    bool features_ = false;
};
