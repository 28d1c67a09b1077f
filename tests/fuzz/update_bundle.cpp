// The update engine's reader and its checks before the first erase, on any
// update file: found subfiles are read (the FPGA image made, the MSP430
// texts parsed) and must lie inside the file. The partitions are out of
// reach, so nothing is ever written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz/support/fuzz_sim.h"
#include "sim/models/sim_mtd.h"
#include "sim/sim_platform.h"
#include "updater/engine/update.h"

namespace
{

int completions = 0;
int last_result = -1;

void complete(int result)
{
    ++completions;
    last_result = result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    static bool prepared = false;
    if (!prepared) {
        auto *sim = dynamic_cast<sim_platform *>(plat_get_backend());
        for (int n : {1, 2})
            sim_mtd_get(*sim, n)->set_present(false);
        prepared = true;
    }
    const char *path = "/var/tmp/usb/kt9-fuzz-update.bin";
    fuzz_write_unit_file(path, data, size);

    // The engine's trace would drown the fuzzer's own.
    fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    completions = 0;
    init_update_from_file(path, nullptr, complete);
    update_do();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);

    if (completions != 1 || last_result != 1) {
        fprintf(stderr, "update_bundle: %d completions, last %d, with no partition to write\n", completions,
                last_result);
        abort();
    }
    return 0;
}
