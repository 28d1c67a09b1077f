// Look paths of any content, as configuration files, profiles, smart keys
// and look files on the card hand them to the look-store registry: no
// operation may touch a file outside the stores' folders, and the display
// texts always fit their buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/looks/lookstore_ctrl.h"
#include "fuzz/support/fuzz_looks.h"
#include "fuzz/support/fuzz_sim.h"

namespace
{

// Files beside and above the stores that a path must never reach.
const char *const kOutside[] = {"/media/flash/kt9.cnf", "/media/flash/looks/outside.brm",
                                "/media/flash/looks/default/outside.lut"};

void check_outside()
{
    for (const char *f : kOutside)
        if (!std::filesystem::is_regular_file(fuzz_host_path(f))) {
            fprintf(stderr, "a look path reached %s\n", f);
            abort();
        }
}

void check_text(const char *text, size_t length)
{
    if (strnlen(text, length) >= length) {
        fprintf(stderr, "display text not terminated within its buffer\n");
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_looks_setup();
    for (const char *f : kOutside)
        fuzz_write_unit_file(f, reinterpret_cast<const uint8_t *>("keep"), 4);
    fuzz_write_unit_file("/media/sdcard/in.cube", reinterpret_cast<const uint8_t *>("x"), 1);
    const std::string path(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const char *p = path.c_str();

    lookstore_ctrl_path_valid(p);
    for (size_t length : {1u, 16u, 128u}) {
        char text[128];
        for (int long_form : {0, 1}) {
            lookstore_ctrl_get_display_name(p, long_form, text, length);
            check_text(text, length);
            lookstore_ctrl_get_display_path(p, long_form, text, length);
            check_text(text, length);
        }
    }
    lookstore_ctrl_free_nodes(lookstore_ctrl_get_nodes(p));
    lookstore_ctrl_node_free(lookstore_ctrl_find_node(p));
    lookstore_ctrl_path_exists(p);
    int result = 0;
    look_type type;
    look_destroy(lookstore_ctrl_load_look(p, &type, &result));
    lut_unref(lookstore_ctrl_load_lut(p, &result));
    lookstore_ctrl_get_look_version(p, &result);

    look_t *look = look_new();
    lookstore_ctrl_save_look(look, p);
    look_destroy(look);
    lookstore_ctrl_copy_node("sdcard/in.cube", p);
    lookstore_ctrl_copy_node(p, "internal_copied/from-path.cube");
    int error = 0;
    lookstore_ctrl_create_container(p, &error);
    lookstore_ctrl_delete_node(p);
    check_outside();
    return 0;
}
