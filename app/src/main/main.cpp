// kt9_app: the monitor application.
#include <cstdlib>

#include "app/main/startup.h"
#include "sim/program_run.h"

int main(int argc, char **argv) { exit(program_run(app_main, argc, argv)); }
