// The start of every program: the device backend in the unit's build
// (KT9_BACKEND_device), the simulated monitor on this machine; then the
// program's own main, and the simulator stopped again before the exit.
#pragma once

#include "brenmar/base/platform.h"
#if !KT9_BACKEND_device
#include "sim/sim_program.h"
#endif

inline int program_run(int (*program_main)(int, char **), int argc, char **argv)
{
#if KT9_BACKEND_device
    plat_set_backend(plat_device_backend());
#else
    if (sim_program_start() != 0)
        return 1;
#endif
    int status = program_main(argc, argv);
#if !KT9_BACKEND_device
    sim_program_stop();
#endif
    return status;
}
