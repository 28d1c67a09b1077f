// The version-information screen: the release and the versions of the
// image engine (FPGA), the hardware interface (MSP430), the OLED display
// controller (OLED panels only) and the system, in a box over the dimmed
// screen until the wheel is turned or released. Main thread only.
#pragma once

#include "brenmar/gui/widgets.h"

// -1 for a NULL font, else 0. The font must outlive the control.
int verinfo_ctrl_init(font_t *font);
// Removes a shown screen.
void verinfo_ctrl_uninit(void);
void verinfo_ctrl_present(void);
// 1 while the screen is shown.
int verinfo_ctrl_is_shown(void);
