#include "fuzz_looks.h"

#include <cstdlib>

#include "app/looks/lookstore_ctrl.h"
#include "brenmar/base/platform.h"
#include "fuzz_sim.h"

void fuzz_looks_setup(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzz_sim_setup();
    plat_mount("/dev/mtdblock0", "/media/flash", "yaffs2", 0, nullptr);
    if (lookstore_ctrl_init() != 0)
        abort();
    // The stores live for the run, as in the program; they go before the
    // simulator does.
    atexit(lookstore_ctrl_uninit);
}
