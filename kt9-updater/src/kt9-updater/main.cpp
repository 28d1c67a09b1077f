// kt9-updater: the full-screen firmware updater.
#include <cstdio>
#include <cstdlib>

#include "sim/program_run.h"
#include "updater/kt9-updater/updater_main.h"

int main(int argc, char **argv)
{
    // Line by line, so that the engine's trace and the log keep their order
    // on the console.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    exit(program_run(updater_parse_args, updater_run, argc, argv));
}
