// kt9_app: the monitor application.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main/startup.h"
#include "sim/program_run.h"
#if !KT9_BACKEND_device
#include "app/features/compctrl.h"
#include "sim/sim_control.h"
#endif

#if !KT9_BACKEND_device
namespace
{

// Started on this machine the monitor shows only its log: say once where
// to reach it, how to see its panel and how to end it.
int run_on_sim()
{
    const std::string root = sim_program_root();
    printf("simulator: root %s\n"
           "simulator: control channel %s/.sim/control, answers in %s/.sim/control.out (\"help\" lists the "
           "commands)\n"
           "simulator: a picture of the panel: echo screenshot /tmp/panel.png > %s/.sim/control, then open "
           "%s/tmp/panel.png\n"
           "simulator: to quit, press ESC in this terminal, or: echo exit > %s/tmp/kt9-event\n",
           root.c_str(), root.c_str(), root.c_str(), root.c_str(), root.c_str(), root.c_str());
    return app_run();
}

} // namespace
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
#if KT9_BACKEND_device
    exit(program_run(app_parse_args, app_run, argc, argv));
#else
    exit(program_run(app_parse_args, run_on_sim, argc, argv));
#endif
}
