// The SD card: mounted on "/media/sdcard" when inserted, unmounted when
// removed, with listeners told of both. Main thread, except sdcard_present
// and sdcard_mounted, which only read system files.
#pragma once

// 0 after a mount, 1 after an unmount.
typedef void (*sdcard_mount_listener_fn)(int unmounted);

// N of the first "/sys/block/mmcblkN", or -1.
int get_sdcard_devno(void);
int sdcard_present(void);
int sdcard_mounted(void);
// 0 or -1.
int mount_sdcard(void);
int unmount_sdcard(void);
// Watches for the card and mounts one already present; 0.
int sdcard_init(void);
// Stops watching and unmounts the card (listeners are told).
void sdcard_uninit(void);
void sdcard_add_mount_listener(sdcard_mount_listener_fn fn);
void sdcard_remove_mount_listener(sdcard_mount_listener_fn fn);
