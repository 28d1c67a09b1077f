#include "updater/kt9-updater/file_select.h"

#include <cstring>
#include <string>

#include "brenmar/base/wildstrcmp.h"

namespace
{

const search_candidate file_candidates[] = {
    {"/var/tmp/usb/", "kt9*update*.bin"},
    {"/media/sd/", "kt9*update*.bin"},
    {"/media/sd/boot/", "kt9*installer*.bin"},
};

// The unit's file names are at most 255 bytes; a name cut short would open
// another file, so it is found whole and then measured.
constexpr size_t kNameMax = 256;
constexpr size_t kPathMax = 99;

std::string selected;

} // namespace

const char *get_selected_file(void)
{
    if (!selected.empty())
        return selected.c_str();
    for (const search_candidate &c : file_candidates) {
        char name[kNameMax + 1] = {};
        if (look_for_file(c.dir, c.pattern, name, sizeof(name)) != 1)
            continue;
        std::string path = std::string(c.dir) + "/" + name;
        if (strlen(name) >= kNameMax || path.size() > kPathMax)
            continue;
        selected = path;
        return selected.c_str();
    }
    return nullptr;
}

const char *get_selected_file_source(void)
{
    const char *path = get_selected_file();
    return path && strstr(path, "/usb/") ? "USB stick" : "SD card";
}

void get_selected_file_forget(void) { selected.clear(); }
