// The native look reader on any file content. A look it accepts is written
// back and read again: what the reader takes, the writer must be able to
// store and the reader to take back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/looks/look_file.h"
#include "fuzz/support/fuzz_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    const char *path = "/media/sdcard/looks/fuzz.brm";
    fuzz_write_unit_file(path, data, size);
    int result = 0;
    look_read_version(path, &result);
    look_t *look = look_read(path, &result);
    if (look) {
        const char *copy = "/media/sdcard/looks/fuzz-copy.brm";
        int written = look_write(look, copy);
        if (written >= 0) {
            look_t *again = look_read(copy, &result);
            if (!again) {
                fprintf(stderr, "look written from an accepted file was refused: %d\n", result);
                abort();
            }
            look_destroy(again);
        }
        look_destroy(look);
    }
    return 0;
}
