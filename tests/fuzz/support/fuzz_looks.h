// For the look-store targets: the simulator with the flash mounted and the
// look stores started, once per process.
#pragma once

void fuzz_looks_setup(void);
