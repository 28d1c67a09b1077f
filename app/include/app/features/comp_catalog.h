// The component catalogue: the monitor's feature vocabulary. 53 functions
// in catalogue order (the order of the controller, of the function map's
// tie-break and of the menus), 2 global properties, 80 function properties
// and 11 standalone actions (the function `image_capture` carries a 12th as
// its first item). Static and read-only; give it to compctrl_init with the
// handler table of comp_handlers.h.
#pragma once

#include "app/features/comp_types.h"
#include "brenmar/unit/hw_types.h"

extern const compctrl_def_t compctrl_catalog;

// The eight guide colours every colour property offers.
extern const comp_color_t comp_guide_colors;

// 1 when a select option is shown on `model` (in development mode when
// `dev_mode` is non-zero), by its flags; the controller itself stores any
// key.
int comp_select_option_offered(const comp_select_option_t *option, enum hw_model model, int dev_mode);
