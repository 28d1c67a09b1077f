#include "sim/sim_program.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "sim/models/sim_display.h"
#include "sim/sim_control.h"
#include "sim/sim_platform.h"

namespace
{
std::unique_ptr<sim_platform> program_sim;
}

int sim_program_start()
{
    std::string root;
    if (const char *env = getenv("KT9_SIM_ROOT"); env && *env)
        root = env;
    else if (const char *state = getenv("XDG_STATE_HOME"); state && *state)
        root = std::string(state) + "/kt9-sim";
    else if (const char *home = getenv("HOME"); home && *home)
        root = std::string(home) + "/.local/state/kt9-sim";
    else
        root = "kt9-sim-root";
    if (!sim_root_prepare(root)) {
        fprintf(stderr, "simulator: cannot prepare the root directory %s\n", root.c_str());
        return -1;
    }
    // Process tests of programs whose protocols wait for seconds (the
    // MSP430 boot loader) run them on the auto-advancing clock.
    const char *clock = getenv("KT9_SIM_CLOCK");
    const bool auto_clock = clock && std::string(clock) == "auto";
    program_sim =
        std::make_unique<sim_platform>(root, auto_clock ? sim_clock::mode::auto_advance : sim_clock::mode::real);
    plat_set_backend(program_sim.get());
    if (auto display = sim_display_of(*program_sim)) {
        // The panel gets a window when a display is there to show it; the
        // same window gives the program its SDL keys.
        const char *x_display = getenv("DISPLAY");
        const char *headless = getenv("KT9_SIM_HEADLESS");
        if (x_display && *x_display && !(headless && *headless))
            display->set_window(true);
        else
            // Without a window SDL video must not fall back to drawing on
            // the terminal the simulator runs in.
            setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (const char *png = getenv("KT9_SIM_EXIT_SCREENSHOT"); png && *png)
            display->set_exit_screenshot(program_sim->host_of(png));
    }
    sim_control_start(*program_sim);
    return 0;
}

void sim_program_stop()
{
    sim_control_stop();
    plat_set_backend(nullptr);
    program_sim.reset();
}

sim_platform *sim_program_platform() { return program_sim.get(); }
