// What the function map shares with the component controller beyond the
// controller's interface: the controller's dump reads the map's enabled
// flags from any thread. Not part of either module's interface.
#pragma once

#include "app/features/fmap.h"

namespace compctrl_internal
{

// Sets an entry's enabled flag under the controller's model lock; the dump
// keeps showing the flag from before a running change until it ends.
void set_map_enabled(fmap_entry_t *entry, int enabled);

} // namespace compctrl_internal
