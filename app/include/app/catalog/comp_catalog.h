// The component catalogue: the monitor's feature vocabulary. 53 functions
// in catalogue order (the order of the controller, of the function map's
// tie-break and of the menus), 2 global properties, 80 function properties
// and 11 standalone actions (the function `image_capture` carries a 12th as
// its first item). Static and read-only; give it to compctrl_init with the
// handler table of comp_handlers.h.
#pragma once

#include "app/features/comp_types.h"

extern const compctrl_def_t compctrl_catalog;

// The eight guide colours every colour property offers.
extern const comp_color_t comp_guide_colors;
