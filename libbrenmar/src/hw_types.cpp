#include "brenmar/hw_types.h"

// The model comes from the panel type that the MSP430 driver reads; until
// that driver is part of the build, every caller sees an unknown model.
enum hw_model hw_get_model(void) { return HW_MODEL_UNKNOWN; }
