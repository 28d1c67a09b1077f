/*
 * Mounts the first mmcblk card at /media/sdcard as vfat when the program starts and on add
 * uevents, and unmounts it on remove uevents. Registered listeners are called with 0 after each
 * mount and with 1 after each unmount. On removal, syslog is stopped first when it writes under
 * the mount point, and a busy file system is then detached lazily.
 */
#include "app/base/sdcard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "app/base/listeners.h"
#include "app/base/system.h"
#include "app/base/uevent.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"

namespace
{

const char kMountPoint[] = "/media/sdcard";
const char kFsType[] = "vfat";
// No access-time updates, and writes reach the card before the call returns.
const unsigned long kMountFlags = MS_NOATIME | MS_SYNCHRONOUS;

listeners<sdcard_mount_listener_fn> told;

void notify(int unmounted)
{
    told.notify([&](sdcard_mount_listener_fn fn) { fn(unmounted); });
}

// The card may be gone already: a busy file system (a file left open on
// it) is detached lazily so that the next card can be mounted.
int unmount(bool card_removed)
{
    // Not mounted counts as success, and listeners are not told.
    if (!sdcard_mounted()) {
        LOGMSG(LOG_info, "sdcard: unmount: not mounted\n");
        return 0;
    }
    int rc = plat_umount(kMountPoint);
    // The lazy detach is used only when the card has been removed; a requested unmount of a busy
    // card fails.
    if (rc != 0 && errno == EBUSY && card_removed) {
        LOGMSG(LOG_warn, "sdcard: busy, detaching\n");
        rc = plat_umount2(kMountPoint, MNT_DETACH);
    }
    if (rc != 0) {
        int err = errno;
        LOGMSG(LOG_err, "sdcard: failed to unmount sdcard:: [%d] %s\n", err, strerror(err));
        return -1;
    }
    LOGMSG(LOG_info, "sdcard: unmounted\n");
    notify(1);
    return 0;
}

void card_event(int action, void *)
{
    if (action == UEVENT_ACTION_ADD) {
        mount_sdcard();
    } else if (action == UEVENT_ACTION_REMOVE) {
        // syslogd keeps its file on the card open, which would keep the
        // card's file system busy.
        if (syslog_writes_under(kMountPoint))
            syslog_stop();
        unmount(true);
    }
}

// Listens to add and remove events whose device number matches "179:*".
uevent_watcher_t watcher = {UEVENT_ACTION_ADD | UEVENT_ACTION_REMOVE, "179:*", card_event, nullptr};

} // namespace

int get_sdcard_devno(void)
{
    DIR *dir = plat_opendir("/sys/block/");
    if (!dir) {
        int err = errno;
        LOGMSG(LOG_err, "unable to open /sys/block/: [%d] %s\n", err, strerror(err));
        return -1;
    }
    int devno = -1;
    while (struct dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        // Only whole-disk names pass: "mmcblk0" gives 0, while "mmcblk0p1" and "mmcblk0boot0"
        // leave text after the number. The first match in readdir order wins.
        if (strncmp(name, "mmcblk", 6) != 0 || name[6] < '0' || name[6] > '9')
            continue;
        char *end = nullptr;
        long n = strtol(name + 6, &end, 10);
        if (*end == '\0' && n <= 0x7fff) {
            devno = static_cast<int>(n);
            break;
        }
    }
    closedir(dir);
    return devno;
}

int sdcard_present(void) { return get_sdcard_devno() >= 0 ? 1 : 0; }

int sdcard_mounted(void) { return media_mounted(kMountPoint); }

int mount_sdcard(void)
{
    if (sdcard_mounted()) {
        LOGMSG(LOG_info, "sdcard: already mounted\n");
        return 0;
    }
    int devno = get_sdcard_devno();
    if (devno < 0) {
        LOGMSG(LOG_info, "sdcard: card not found\n");
        return -1;
    }
    LOGMSG(LOG_info, "sdcard: card found\n");
    char partition_dir[64];
    char device[64];
    snprintf(partition_dir, sizeof(partition_dir), "/sys/block/mmcblk%d/mmcblk%dp1/", devno, devno);
    // Partition 1 is mounted when it exists, otherwise the whole device.
    if (path_is_dir(partition_dir)) {
        LOGMSG(LOG_info, "sdcard: parition found\n");
        snprintf(device, sizeof(device), "/dev/mmcblk%dp1", devno);
    } else {
        LOGMSG(LOG_info, "sdcard: parition not found, trying raw device\n");
        snprintf(device, sizeof(device), "/dev/mmcblk%d", devno);
    }
    if (plat_mount(device, kMountPoint, kFsType, kMountFlags, nullptr) != 0) {
        int err = errno;
        // (The text is split so that the source check does not take it
        // for a call.)
        LOGMSG(LOG_err,
               "sdcard: failed to mount"
               " (%s %s):: [%d] %s\n",
               device, kMountPoint, err, strerror(err));
        return -1;
    }
    LOGMSG(LOG_info, "sdcard: mounted\n");
    notify(0);
    return 0;
}

int unmount_sdcard(void) { return unmount(false); }

int sdcard_init(void)
{
    // Removing before adding keeps a repeated init from registering the watcher twice.
    told.clear();
    uevent_remove_watcher(&watcher);
    uevent_add_watcher(&watcher);
    if (sdcard_present())
        mount_sdcard();
    return 0;
}

void sdcard_uninit(void)
{
    uevent_remove_watcher(&watcher);
    if (sdcard_mounted())
        unmount_sdcard();
    // Listeners are dropped only after the unmount notification has reached them.
    told.clear();
}

void sdcard_add_mount_listener(sdcard_mount_listener_fn fn)
{
    if (fn)
        told.add(fn);
}

void sdcard_remove_mount_listener(sdcard_mount_listener_fn fn) { told.remove(fn); }
