// kt9-updater: the full-screen program the boot environment starts instead
// of kt9_app when the upgrade flag is set. It finds the update file on the
// USB stick or the SD card, checks that the flashed system may be updated
// from, runs the update engine while it shows progress and shows the
// outcome; the user then re-powers the unit.
#pragma once

// The program, updater_parse_args then updater_run: its exit status.
int updater_main(int argc, char **argv);

// The command line, with nothing of the unit touched: -1 to go on, else
// the status to exit with (after the usage for -h, or a message for bad
// arguments).
int updater_parse_args(int argc, char **argv);
// The program on what updater_parse_args read: its exit status.
int updater_run(void);
