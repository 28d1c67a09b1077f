// treeprop: one property of a device tree file.
#include <cstdlib>

#include "sim/program_run.h"
#include "updater/treeprop/treeprop.h"

int main(int argc, char **argv) { exit(program_run(treeprop_parse_args, treeprop_run, argc, argv)); }
