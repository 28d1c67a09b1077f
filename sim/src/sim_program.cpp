#include "sim/sim_program.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
    program_sim = std::make_unique<sim_platform>(root, sim_clock::mode::real);
    plat_set_backend(program_sim.get());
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
