// A configuration profile of any content loaded over this product's
// defaults and applied to the feature model, as loading a profile from the
// SD card does: no handler may receive a number outside its property's
// range or a location that leaves its storage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/catalog/comp_catalog.h"
#include "app/catalog/config_def.h"
#include "app/config/config_ctrl.h"
#include "app/features/compctrl.h"
#include "fuzz/support/fuzz_sim.h"

namespace
{

// The profile is placed on the card path, so loading it goes through the same location as a user's
// profile.
const char kProfile[] = "/media/sdcard/kt9.cnf";

[[noreturn]] void refuse(const comp_prop_t *prop, const std::string &value)
{
    fprintf(stderr, "profile: '%s' reached its handler with %s\n", prop->name, value.c_str());
    abort();
}

// Accepts an empty value, a value equal to an option key, or one starting with the first key that
// is followed by "/" whose remaining segments are neither empty, "." nor "..". For example, with
// key "sdcard", "sdcard/looks" passes, while "sdcard/a//b" and "sdcard/../x" fail. A prefix match
// decides at once, and no later key is tried.
bool location_ok(const comp_prop_t *prop, const char *value)
{
    if (!*value)
        return true;
    auto *loc = static_cast<const comp_location_t *>(prop->constraint);
    for (int i = 0; i < loc->count; ++i) {
        const std::string key = loc->options[i].key;
        const std::string v = value;
        if (v == key)
            return true;
        if (v.compare(0, key.size() + 1, key + "/") != 0)
            continue;
        // The trailing "/" lets the loop, which only yields parts that end at a slash, check the
        // last segment too.
        std::string rest = v.substr(key.size() + 1) + "/";
        for (size_t at = 0, next; (next = rest.find('/', at)) != std::string::npos; at = next + 1) {
            const std::string part = rest.substr(at, next - at);
            if (part.empty() || part == "." || part == "..")
                return false;
        }
        return true;
    }
    return false;
}

// Installed as the property handler, it aborts the run through refuse on a bool other than 0 or 1,
// a range value outside the inclusive min to max, or a location that location_ok rejects. A null
// location string and all other types pass. It always returns 0, so applying continues.
int check_prop(const comp_prop_t *prop, const comp_prop_val_t *value)
{
    switch (prop->type) {
    case COMP_PROP_BOOL:
        if (value->integer != 0 && value->integer != 1)
            refuse(prop, std::to_string(value->integer));
        break;
    case COMP_PROP_RANGE: {
        auto *range = static_cast<const comp_range_t *>(prop->constraint);
        if (value->integer < range->min || value->integer > range->max)
            refuse(prop, std::to_string(value->integer));
        break;
    }
    case COMP_PROP_LOCATION:
        if (value->string && !location_ok(prop, value->string))
            refuse(prop, std::string("'") + value->string + "'");
        break;
    default: break;
    }
    return 0;
}

// The other handlers accept everything, so only property values are checked.
int accept_func(const comp_func_t *, int) { return 0; }
int accept_action(const comp_action_t *) { return 0; }
int accept_info(const comp_info_t *, void *, int) { return 0; }

// Positional initialisation, in the field order of compctrl_handlers_t.
const compctrl_handlers_t kChecks = {check_prop, accept_func, accept_action, accept_info};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_sim_setup();
    fuzz_write_unit_file(kProfile, data, size);
    // A failed set-up aborts the run, since the input played no part in it.
    if (config_ctrl_init("/media/flash/kt9.cnf") != 0 || config_def_init_for_model(HW_MODEL_HB) != 0 ||
        compctrl_init(&compctrl_catalog, &kChecks) != 0)
        abort();
    config_ctrl_restore_defaults(0);
    // Defaults go through the handlers first, and then the loaded profile does again below.
    compctrl_init_components();
    if (config_ctrl_load(kProfile) == 0) {
        compctrl_init_components();
        // Every function on: their properties are applied then too.
        for (int i = 0; i < compctrl_catalog.func_count; ++i)
            if (compctrl_catalog.funcs[i]->toggleable)
                compctrl_set_func_onoff(compctrl_catalog.funcs[i], 1);
    }
    // Everything is torn down on every run, so the next input starts from fresh defaults.
    compctrl_uninit();
    config_ctrl_uninit();
    return 0;
}
