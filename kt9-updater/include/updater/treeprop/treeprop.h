// treeprop: copies the raw bytes of one property of one node of a
// flattened-device-tree file (a path of the unit) to a file or to standard
// output; build and service scripts take subfiles out of update bundles
// with it. Messages go to standard error, so the bytes can be piped.
#pragma once

// The program: "-f file -n node -p property [-o output]"; -h prints the
// usage. The exit status: 0 when the bytes were written whole, 1 for bad
// usage, an unreadable input, a missing property, or an output that cannot
// be created or is written short.
int treeprop_main(int argc, char **argv);
// The command line, with nothing of the unit touched: -1 to go on, else
// the exit status (1 after the usage or a message).
int treeprop_parse_args(int argc, char **argv);
// The copy the command line asked for: the exit status.
int treeprop_run(void);
