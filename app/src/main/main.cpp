// kt9_app: the monitor application.
#include <cstdlib>

#include "app/main/startup.h"
#include "brenmar/base/platform.h"
#include "sim/sim_program.h"

int main(int argc, char **argv)
{
#if KT9_BACKEND_device
    plat_set_backend(plat_device_backend());
#else
    if (sim_program_start() != 0)
        return 1;
#endif
    int status = app_main(argc, argv);
#if !KT9_BACKEND_device
    sim_program_stop();
#endif
    exit(status);
}
