// kt9_app: the monitor application.
#include <cstdio>
#include <cstdlib>

#include "app/main/startup.h"
#include "sim/program_run.h"
#if !KT9_BACKEND_device
#include "app/features/compctrl.h"
#include "sim/sim_control.h"
#endif

int main(int argc, char **argv)
{
    // A log read through a pipe or file is current, not 4 KiB behind.
    setvbuf(stdout, nullptr, _IOLBF, 0);
#if !KT9_BACKEND_device
    // The feature model as the program holds it, for whoever drives the
    // simulator.
    sim_control_add_command("features", "every function's value and state and every property's value",
                            [](sim_platform &, const std::vector<std::string> &) { return compctrl_debug_text(); });
#endif
    exit(program_run(app_parse_args, app_run, argc, argv));
}
