// kt9_app: the monitor application.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main/startup.h"
#include "sim/program_run.h"
#if !KT9_BACKEND_device
#include "app/features/compctrl.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"
#endif

#if !KT9_BACKEND_device
namespace
{

// How to see the panel and how to end the program, and a clock that is not
// the machine's, which makes everything on the panel run at another pace.
void print_hint(const std::string &root)
{
    printf("simulator: a picture of the panel: echo screenshot /tmp/panel.png > %s/.sim/control, then open "
           "%s/tmp/panel.png\n"
           "simulator: to quit, press ESC in this terminal, or: echo exit > %s/tmp/kt9-event\n",
           root.c_str(), root.c_str(), root.c_str());
    switch (sim_program_platform()->clock().get_mode()) {
    case sim_clock::mode::real: break;
    case sim_clock::mode::auto_advance:
        printf("simulator: the clock is not real time (KT9_SIM_CLOCK=auto): every wait ends at once, so what "
               "is timed (notices, smart keys) is gone at once; unset KT9_SIM_CLOCK for real time\n");
        break;
    case sim_clock::mode::manual:
        printf("simulator: the clock is not real time (KT9_SIM_CLOCK=manual): it stands still until \"clock "
               "advance MS\" on the control channel moves it; unset KT9_SIM_CLOCK for real time\n");
        break;
    }
}

// The start-up lines that follow would scroll the first hint away.
void print_hint_when_ready()
{
    printf("simulator: ready\n");
    print_hint(sim_program_root());
}

// Started on this machine the monitor shows only its log: say where to
// reach it, how to see its panel and how to end it, at start and again
// once it is ready.
int run_on_sim()
{
    const std::string root = sim_program_root();
    printf("simulator: root %s\n"
           "simulator: control channel %s/.sim/control, answers in %s/.sim/control.out (\"help\" lists the "
           "commands)\n",
           root.c_str(), root.c_str(), root.c_str());
    print_hint(root);
    app_set_ready_hook(print_hint_when_ready);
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
