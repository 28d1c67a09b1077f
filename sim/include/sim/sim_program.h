// Start of a program on the simulated monitor: the simulator backend over
// the root named by KT9_SIM_ROOT (by default "kt9-sim-root" in the current
// directory), on real time, with the control channel running. One program
// runs on a root at a time: a second one is refused with a message naming
// the first one's pid, and sim_program_start gives -1.
// The simulated panel opens a window when DISPLAY is set and
// KT9_SIM_HEADLESS is not; KT9_SIM_EXIT_SCREENSHOT names a PNG (a path of
// the unit) that receives the panel's last picture when the program ends.
// KT9_SIM_CLOCK=auto runs the program on the auto-advancing clock instead
// (every sleep returns at once and moves the clock), for tests of programs
// that wait in device protocols; KT9_SIM_CLOCK=manual on a clock that stands
// still until the control command "clock advance MS" moves it, for tests
// that drive the program step by step: every wait of the program then
// depends on what the test lets happen, not on how busy the machine is.
#pragma once

class sim_platform;

#include <string>

// The absolute path of the root a program would use.
std::string sim_program_root();
int sim_program_start();
void sim_program_stop();
sim_platform *sim_program_platform();
