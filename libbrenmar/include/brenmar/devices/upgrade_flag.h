// The upgrade request on "/dev/mtd3" that the boot environment reads (byte
// 0 not 0xFF: start the updater) and the process-wide reboot-at-end flag.
#pragma once

// Writes "upgrade\n" at offset 0 without an erase: 8, or -1.
int upgrade_flag_set(void);
// 1 when an upgrade is requested, 0 when not, -1 when unreadable.
int upgrade_flag_check(void);
// Erases block 0 unless byte 0 already reads 0xFF: 0, or -1.
int upgrade_flag_clear(void);

// Returns the previous value.
int set_do_reboot_at_end(int val);
int check_do_reboot_at_end(void);
