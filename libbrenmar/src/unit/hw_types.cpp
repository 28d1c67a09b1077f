/*
 * Maps the display panel type the MSP430 driver reports to a hardware model; any unlisted panel
 * type gives HW_MODEL_UNKNOWN.
 */
#include "brenmar/unit/hw_types.h"

#include "brenmar/devices/msp430.h"

enum hw_model hw_get_model(void)
{
    switch (msp430_display_panel_type_get()) {
    case MSP430_DISPLAY_PANEL_TYPE_SB: return HW_MODEL_SB;
    case MSP430_DISPLAY_PANEL_TYPE_HB: return HW_MODEL_HB;
    case MSP430_DISPLAY_PANEL_TYPE_OLED: return HW_MODEL_OLED;
    default: return HW_MODEL_UNKNOWN;
    }
}
