/*
 * Runs the firmware upgrade dialog. It looks for one file matching kPattern, first on USB and then
 * on the SD card, and reads the bundle's version from inside the FIT image. It compares that
 * version with the running one and asks the user to confirm. The single `message` buffer holds
 * every dialog's text, and `confirm` points at it, so it is written just before each dialog. On
 * Upgrade, the result callback writes the upgrade flag, sets the system message and adds a task
 * that asks for a reboot after 2 seconds.
 */
#include "app/controls/upgrade_ui.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

#include "app/base/tasks.h"
#include "app/ui/confirm_ctrl.h"
#include "app/ui/sysmsg.h"
#include "brenmar/base/fdt_tiny.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/base/wildstrcmp.h"
#include "brenmar/devices/upgrade_flag.h"
#include "brenmar/unit/version.h"

namespace
{

constexpr char kPattern[] = "kt9*update*.bin";
constexpr size_t kMaxPath = 250;
constexpr size_t kVersionBytes = 100;
constexpr int kRebootDelayMs = 2000;

struct search_place {
    const char *dir;
    const char *source;
};
const search_place kPlaces[] = {{"/var/tmp/usb", "USB"}, {"/media/sdcard", "SD card"}};

const char *const kChoice[] = {"Cancel", "Upgrade"};
const char kTitle[] = "Upgrade Firmware";
char message[500];
const confirm_ctrl_request confirm = {kTitle, message, kChoice, 2, 0, upgrade_ui_confirm_result};

// Returns confirm_ctrl_notice's result, so callers can pass it on.
int show(const char *text)
{
    snprintf(message, sizeof(message), "%s", text);
    return confirm_ctrl_notice(kTitle, message);
}

// The bundle's version text, cut at its first "|": 0, or -1 when the file
// cannot be read or holds no version.
int read_bundle_version(const char *path, char *version, size_t size)
{
    // Not blocking: on a stick that is not FAT the name can be a FIFO, whose
    // open would wait for a writer with the main loop stopped.
    unique_fd fd(plat_open(path, O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) {
        LOGMSG(LOG_err, "upgrade: could not open bundle file %s\n", path);
        return -1;
    }
    // The size comes from seeking to the end; an empty file holds no tree and is refused.
    const off_t file_size = plat_lseek(fd.get(), 0, SEEK_END);
    LOGMSG(LOG_dbg, "upgrade: whole file is %d bytes\n", static_cast<int>(file_size));
    if (file_size <= 0)
        return -1;
    void *map = plat_mmap(nullptr, static_cast<size_t>(file_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (map == MAP_FAILED) {
        const int err = errno;
        LOGMSG(LOG_err, "upgrade: file mmap failed:: [%d] %s\n", err, strerror(err));
        return -1;
    }
    const auto *blob = static_cast<const unsigned char *>(map);
    int rc = -1;
    int offset = 0, length = 0;
    // The outer tree's update_bundle node carries the bundle as its data property. offset and
    // length locate it within the map.
    if (fdt_find_node_property(blob, static_cast<size_t>(file_size), "update_bundle", "data", &offset, &length) != 0) {
        LOGMSG(LOG_err, "upgrade: could not find bundle in FIT image\n");
    } else {
        // The inner tree is looked at only within the property that holds it.
        const unsigned char *inner = blob + offset;
        int voffset = 0, vlength = 0;
        if (fdt_find_node_property(inner, static_cast<size_t>(length), "version_blob", "data", &voffset, &vlength) !=
            0) {
            LOGMSG(LOG_err, "upgrade: could not find version blob in bundle\n");
        } else {
            // At most kVersionBytes bytes, and never more than size - 1, are copied onto a zeroed
            // buffer, so the text is always terminated. A blob "A|B" leaves "A".
            const size_t n =
                static_cast<size_t>(vlength) < kVersionBytes ? static_cast<size_t>(vlength) : kVersionBytes;
            memset(version, 0, size);
            memcpy(version, inner + voffset, n < size - 1 ? n : size - 1);
            if (char *bar = strchr(version, '|'))
                *bar = '\0';
            rc = 0;
        }
    }
    // Unmapped on every path once the map has succeeded.
    plat_munmap(map, static_cast<size_t>(file_size));
    return rc;
}

int reboot_task(void *)
{
    set_do_reboot_at_end(1);
    return 1;
}

const char *kFlagFailed = "The upgrade could not be started: the upgrade request could not be written.";

} // namespace

// Takes the first digit as major, and the next digit after it (past any non-digits) as minor:
// "V1.4" gives 1 and 4. A missing digit stays -1, and a null text leaves both -1.
void upgrade_ui_parse_version(const char *text, int *major, int *minor)
{
    *major = *minor = -1;
    const char *p = text;
    while (p && *p && !isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (!p || !*p)
        return;
    *major = *p - '0';
    ++p;
    while (*p && !isdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (*p)
        *minor = *p - '0';
}

int upgrade_ui_launch(void)
{
    char name[512] = "";
    const search_place *place = nullptr;
    for (const search_place &p : kPlaces) {
        const int found = look_for_file(p.dir, kPattern, name, sizeof(name));
        // A count of 2 stops the search, even if the other place holds one file.
        if (found == 2) {
            LOGMSG(LOG_dbg, "upgrade: n files %d, full_file_name \"%s/%s\"\n", found, p.dir, name);
            return show("Too many upgrade files.");
        }
        // The first place with exactly one match wins, so USB comes before the SD card.
        if (found == 1) {
            place = &p;
            break;
        }
    }
    if (!place)
        return show("No upgrade file found.");

    char path[kMaxPath + 1];
    // len is the full length snprintf wanted. A name that fills `name` may already have been cut
    // by the search.
    const int len = snprintf(path, sizeof(path), "%s/%s", place->dir, name);
    // A longer name would be cut and name another file.
    if (len < 0 || static_cast<size_t>(len) > kMaxPath || strlen(name) >= sizeof(name) - 1) {
        LOGMSG(LOG_err, "upgrade: bundle path too long\n");
        return show("File corrupted. Cannot proceed.");
    }
    LOGMSG(LOG_dbg, "upgrade: n files %d, full_file_name \"%s\"\n", 1, path);

    char current[200] = "";
    version_get_system_friendly(0, current, sizeof(current));
    char bundle[kVersionBytes + 1] = "";
    if (read_bundle_version(path, bundle, sizeof(bundle)) != 0)
        return show("File corrupted. Cannot proceed.");

    int cur_major, cur_minor, new_major, new_minor;
    upgrade_ui_parse_version(current, &cur_major, &cur_minor);
    upgrade_ui_parse_version(bundle, &new_major, &new_minor);
    // Allowed when both versions parse and the bundle's major is 2 or more, or is exactly the next
    // major with minor 0. From 0.5, 1.0 passes and 1.3 does not.
    const bool allowed =
        cur_major != -1 && new_major != -1 && (new_major >= 2 || (new_major == cur_major + 1 && new_minor == 0));
    if (!allowed) {
        if (snprintf(message, sizeof(message), "Only allowed upgrade from %s to V%d.x or V%d.0", current, cur_major,
                     cur_major + 1) >= static_cast<int>(sizeof(message)))
            LOGMSG(LOG_dbg, "upgrade: dialog text cut\n");
        return confirm_ctrl_notice(kTitle, message);
    }
    // Long names are cut to the dialog's buffer, never past it.
    if (snprintf(message, sizeof(message), "Source: %s\nFile: %s\n\nUpgrade from: %s\n\nUpgrade to: %s", place->source,
                 name, current, bundle) >= static_cast<int>(sizeof(message)))
        LOGMSG(LOG_dbg, "upgrade: dialog text cut\n");
    // The answer arrives in upgrade_ui_confirm_result through `confirm`.
    return confirm_ctrl_present(&confirm);
}

void upgrade_ui_confirm_result(int selected)
{
    // 1 is the index of "Upgrade" in kChoice; Cancel or any other answer does nothing.
    if (selected != 1)
        return;
    // Without the flag the boot environment would start the application
    // again: rebooting would only lose the user's time.
    if (upgrade_flag_set() < 0) {
        LOGMSG(LOG_err, "upgrade: failed to set the upgrade flag\n");
        show(kFlagFailed);
        return;
    }
    sysmsg_set_upgrade();
    // The reboot is requested after kRebootDelayMs (2 s), once the message is set. reboot_task
    // only sets the flag and returns 1.
    tasks_add(reboot_task, nullptr, kRebootDelayMs, 0);
}
