// The list of LUTs that older firmware stored on the flash, of any content,
// as the one-time conversion reads it at start-up: the conversion ends, and
// it copies only stored LUTs, only into "internal_copied", and deletes only
// in the folder of stored LUTs, whatever names and paths the list holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/looks/lookstore_ctrl.h"
#include "app/looks/lutcopied_store_convert.h"
#include "fuzz/support/fuzz_looks.h"
#include "fuzz/support/fuzz_sim.h"

namespace fs = std::filesystem;

namespace
{

const char *const kOutside[] = {"/media/flash/kt9.cnf", "/media/flash/luts/outside.cube",
                                "/media/flash/looks/outside.cube"};
const char *const kStored[] = {"/media/flash/luts/stored/a.cube", "/media/flash/luts/stored/b.cube"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_looks_setup();
    // Every run starts from the same folders.
    std::error_code ec;
    fs::remove_all(fuzz_host_path("/media/flash/looks/copied"), ec);
    fs::create_directories(fuzz_host_path("/media/flash/looks/copied"), ec);
    for (const char *f : kOutside)
        fuzz_write_unit_file(f, reinterpret_cast<const uint8_t *>("keep"), 4);
    for (const char *f : kStored)
        fuzz_write_unit_file(f, reinterpret_cast<const uint8_t *>("lut"), 3);
    fuzz_write_unit_file("/media/flash/luts/stored/stored-luts.cfg", data, size);

    lutcopied_store_convert();

    for (const char *f : kOutside)
        if (!fs::is_regular_file(fuzz_host_path(f))) {
            fprintf(stderr, "the conversion reached %s\n", f);
            abort();
        }
    for (auto &e : fs::recursive_directory_iterator(fuzz_host_path("/media/flash/looks/copied"), ec)) {
        if (!e.is_regular_file()) {
            fprintf(stderr, "the conversion made %s\n", e.path().c_str());
            abort();
        }
        // Only the stored LUTs are copied, never the list itself.
        char head[4] = {};
        FILE *f = fopen(e.path().c_str(), "rb");
        const size_t got = f ? fread(head, 1, sizeof(head), f) : 0;
        if (f)
            fclose(f);
        if (got != 3 || memcmp(head, "lut", 3) != 0) {
            fprintf(stderr, "the conversion copied %s, which is no stored LUT\n", e.path().c_str());
            abort();
        }
    }
    return 0;
}
