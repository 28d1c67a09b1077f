// The start of every program: the device backend in the unit's build
// (KT9_BACKEND_device), the simulated monitor on this machine; then the
// program's own main, and the simulator stopped again before the exit.
#pragma once

#include "brenmar/base/platform.h"
#if !KT9_BACKEND_device
#include "sim/sim_program.h"
#endif

// What a program adds to that start, each optional: whether its command
// line needs the monitor at all (one that only asks for the usage text
// then creates and locks no simulator root), and what it offers whoever
// drives the simulated monitor once that runs.
struct program_start {
    bool (*needs_monitor)(int argc, char **argv) = nullptr;
    void (*simulator_started)() = nullptr;
};

inline int program_run(int (*program_main)(int, char **), int argc, char **argv, const program_start &start = {})
{
#if KT9_BACKEND_device
    (void)start;
    plat_set_backend(plat_device_backend());
    return program_main(argc, argv);
#else
    const bool simulated = !start.needs_monitor || start.needs_monitor(argc, argv);
    if (simulated) {
        if (sim_program_start() != 0)
            return 1;
        if (start.simulator_started)
            start.simulator_started();
    }
    int status = program_main(argc, argv);
    if (simulated)
        sim_program_stop();
    return status;
#endif
}
