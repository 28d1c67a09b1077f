// The text LUT reader on any file content; a table it accepts is looked up
// at the corners, the middle and beyond both ends of the range.
#include <cstdint>

#include "app/looks/lut_reader.h"
#include "fuzz/support/fuzz_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    const char *path = "/media/sdcard/luts/fuzz.cube";
    fuzz_write_unit_file(path, data, size);
    lut_t *lut = lut_new();
    if (lut && lut_load_file(path, lut) == 1) {
        const int32_t probes[] = {-0x10000, 0, 0x7fffff, 0xff0000, 0x1000000, 0x7fffffff};
        for (int32_t a : probes)
            for (int32_t b : probes) {
                int32_t rgb[3] = {a, b, a ^ b};
                lut_apply(rgb, lut);
            }
    }
    lut_unref(lut);
    return 0;
}
