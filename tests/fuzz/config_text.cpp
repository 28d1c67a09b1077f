// The configuration text reader on any text. Whatever it takes, the writer
// must write so that it reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/config/config.h"
#include "fuzz/support/fuzz_sim.h"

namespace
{

std::string read_and_write(const char *text)
{
    config_t *config = config_create();
    if (!config)
        abort();
    config_apply_str(config, text);
    char *out = config_to_str(config);
    if (!out)
        abort();
    std::string written(out);
    free(out);
    config_destroy(config);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    // The text ends at a NUL, as a file's text does when it is loaded.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::string first = read_and_write(text.c_str());
    std::string second = read_and_write(first.c_str());
    if (first != second) {
        fprintf(stderr, "config: written text reads back differently\n--- first\n%s--- second\n%s", first.c_str(),
                second.c_str());
        abort();
    }
    return 0;
}
