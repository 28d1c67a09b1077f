// The device-tree reader on any blob (update bundles, the version blob in
// flash and treeprop's files come from outside). A property it finds must
// lie inside the blob.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "brenmar/base/fdt_tiny.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The nodes and properties the programs look up, and a name the
    // fuzzer can only reach through the blob's own strings.
    static const char *const kLookups[][2] = {
        {"version_blob", "data"}, {"update_bundle", "data"}, {"uboot", "data"},       {"linux", "data"},
        {"fpga", "data"},         {"msp430", "data"},        {"msp430_oled", "data"}, {"", "x"},
    };
    for (const auto &l : kLookups) {
        int offset = -1, length = -1;
        if (fdt_find_node_property(data, size, l[0], l[1], &offset, &length) == 0) {
            if (offset < 0 || length < 0 || static_cast<size_t>(offset) > size ||
                static_cast<size_t>(length) > size - static_cast<size_t>(offset)) {
                fprintf(stderr, "fdt: property %s/%s at %d, %d bytes, outside a blob of %zu\n", l[0], l[1], offset,
                        length, size);
                abort();
            }
        } else if (offset != 0 || length != 0) {
            fprintf(stderr, "fdt: outputs not cleared on failure\n");
            abort();
        }
    }
    return 0;
}
