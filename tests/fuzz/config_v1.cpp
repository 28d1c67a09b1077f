// The old flat configuration format on any text of any length (it is read
// with its length, without a terminating NUL), then moved into the current
// keys as after an old-format load.
#include <cstdint>
#include <cstdlib>

#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "fuzz/support/fuzz_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    if (config_ctrl_init("/media/flash/kt9.cnf") != 0 || config_def_init_for_model(HW_MODEL_SB) != 0)
        abort();
    config_ctrl_restore_defaults(0);
    if (size < 0x10000000 &&
        config_v1_load_from_str(size ? reinterpret_cast<const char *>(data) : "", static_cast<int>(size)) == 0)
        config_v1_apply();
    config_ctrl_uninit();
    return 0;
}
