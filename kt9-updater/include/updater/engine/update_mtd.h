// The flash writers of the boot loader and Linux partitions (updater_fn,
// see update.h): each chunk is one erase block, read back first and erased
// and written only when it differs, up to three times; a block that still
// differs after the third write fails the update.
#pragma once

int uboot_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size);   // "/dev/mtd1"
int linux_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size);   // "/dev/mtd2"
int version_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size); // "/dev/mtd5"

// The size of a partition ("/dev/mtd2") as the driver reports it, so that
// the engine can refuse a subfile that does not fit before it erases
// anything; -1 (after a message) when it cannot be read.
int mtd_updater_size(const char *partition);
