// Start of a program on the simulated monitor: the simulator backend over
// the root named by KT9_SIM_ROOT (by default
// "$XDG_STATE_HOME/kt9-sim", else "~/.local/state/kt9-sim"), on real time, with the control channel running.
#pragma once

class sim_platform;

int sim_program_start();
void sim_program_stop();
sim_platform *sim_program_platform();
