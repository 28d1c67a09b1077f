// The command line of kt9_app.
#pragma once

// Reads the command line into `startup` (startup.h): video input and
// standard, no-fade, development mode, and the log switches, which take
// effect at once. Returns -1 to go on, or the exit status the program ends
// with (usage printed, or a bad command line with its message on stderr).
int startup_parse_args(int argc, char **argv);
