// The start of every program. Its command line comes first, before
// anything of the unit is brought up: asking for the usage text, or giving
// a command line the program cannot run, leaves no trace (on this machine,
// no simulator root appears). Then the device backend in the unit's build
// (KT9_BACKEND_device), the simulated monitor on this machine; then the
// program itself, and the simulator stopped again before the exit.
#pragma once

#include "brenmar/base/platform.h"
#if !KT9_BACKEND_device
#include "sim/sim_program.h"
#endif

// parse_args gives -1 to go on, or the exit status after the usage text or
// a message about the command line; run is the program on what it read.
inline int program_run(int (*parse_args)(int, char **), int (*run)(void), int argc, char **argv)
{
    int status = parse_args(argc, argv);
    if (status >= 0)
        return status;
#if KT9_BACKEND_device
    plat_set_backend(plat_device_backend());
#else
    if (sim_program_start() != 0)
        return 1;
#endif
    status = run();
#if !KT9_BACKEND_device
    sim_program_stop();
#endif
    return status;
}
