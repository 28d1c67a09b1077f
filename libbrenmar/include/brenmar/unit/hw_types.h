// The hardware variant, from the display panel type the MSP430 reports.
#pragma once

enum hw_model {
    HW_MODEL_UNKNOWN = 0,
    HW_MODEL_SB = 1,
    HW_MODEL_HB = 2,
    HW_MODEL_OLED = 3,
};

enum hw_model hw_get_model(void);
