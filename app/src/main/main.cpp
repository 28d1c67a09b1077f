// kt9_app: the monitor application.
#include <cstdio>
#include <cstdlib>

#include "app/features/compctrl.h"
#include "app/main/cmdline.h"
#include "app/main/startup.h"
#include "brenmar/base/platform.h"
#if !KT9_BACKEND_device
#include "sim/sim_control.h"
#include "sim/sim_program.h"
#endif

int main(int argc, char **argv)
{
    // A log read through a pipe or file is current, not 4 KiB behind.
    setvbuf(stdout, nullptr, _IOLBF, 0);
#if KT9_BACKEND_device
    plat_set_backend(plat_device_backend());
#else
    // The usage text needs no simulated monitor: asking for it creates and
    // locks no root.
    const bool simulated = !startup_wants_help(argc, argv);
    if (simulated && sim_program_start() != 0)
        return 1;
    // The feature model as the program holds it, for whoever drives the
    // simulator.
    sim_control_add_command("features", "every function's value and state and every property's value",
                            [](sim_platform &, const std::vector<std::string> &) { return compctrl_debug_text(); });
#endif
    int status = app_main(argc, argv);
#if !KT9_BACKEND_device
    if (simulated)
        sim_program_stop();
#endif
    exit(status);
}
