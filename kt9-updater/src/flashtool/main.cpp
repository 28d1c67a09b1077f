// flashtool: the command-line flasher.
#include <cstdio>
#include <cstdlib>

#include "sim/program_run.h"
#include "updater/flashtool/flashtool.h"

int main(int argc, char **argv)
{
    // Line by line, so that a person watching a long flash through a pipe
    // sees where it is.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    exit(program_run(flashtool_parse_args, flashtool_run, argc, argv));
}
