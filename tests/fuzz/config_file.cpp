// A configuration file of any content (a profile from the SD card) loaded
// over this product's defaults, headers, older schemas and the old flat
// format included. A file that loads is saved, and the saved file must load
// back to the same configuration.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "fuzz/support/fuzz_sim.h"

namespace
{

const char kLocal[] = "/media/flash/kt9.cnf";
const char kSaved[] = "/media/flash/kt9-saved.cnf";
const char kSavedAgain[] = "/media/flash/kt9-saved-again.cnf";

void start()
{
    if (config_ctrl_init(kLocal) != 0 || config_def_init_for_model(HW_MODEL_HB) != 0)
        abort();
    config_ctrl_restore_defaults(0);
}

std::string host_text(const char *unit_path)
{
    std::ifstream in(fuzz_host_path(unit_path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    fuzz_write_unit_file(kLocal, data, size);
    start();
    bool loaded = config_ctrl_load_local() == 0;
    if (loaded && config_ctrl_save(kSaved) != 0)
        abort();
    config_ctrl_uninit();
    if (!loaded)
        return 0;

    start();
    if (config_ctrl_load(kSaved) != 0 || config_ctrl_save(kSavedAgain) != 0) {
        fprintf(stderr, "config: a saved file does not load back\n");
        abort();
    }
    config_ctrl_uninit();
    if (host_text(kSaved) != host_text(kSavedAgain)) {
        fprintf(stderr, "config: a saved file loads back differently\n--- saved\n%s--- again\n%s",
                host_text(kSaved).c_str(), host_text(kSavedAgain).c_str());
        abort();
    }
    return 0;
}
