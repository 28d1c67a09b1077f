// The control channel of a running program on the simulator: a FIFO
// "<root>/.sim/control" that takes one text command per line; each answer
// is appended to "<root>/.sim/control.out". Device models add commands
// (buttons, SD card, signal, screenshots).
#pragma once

#include <functional>
#include <string>
#include <vector>

class sim_platform;

// Gets the command's words after its name; returns the answer text.
using sim_command_fn = std::function<std::string(sim_platform &, const std::vector<std::string> &args)>;

void sim_control_add_command(const std::string &name, const std::string &help, sim_command_fn fn);

// Runs one command line as the channel would; gives the answer.
std::string sim_control_execute(sim_platform &sim, const std::string &line);

// Starts and stops the thread that serves the FIFO.
int sim_control_start(sim_platform &sim);
void sim_control_stop();
