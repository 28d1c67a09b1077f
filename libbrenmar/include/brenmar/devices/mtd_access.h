// Raw flash partitions through the MTD character devices ("/dev/mtd3").
// Every call opens the partition, does its work and closes it again.
#pragma once

// Reads or writes `len` bytes at `offset` in pieces of at most 32 KiB; a
// write does not erase first (flash only clears bits). The number of bytes
// moved, 0 when `len` is not positive, -1 on failure (nothing moved, or the
// seek did not land).
int mtd_read(const char *mtd_name, int offset, char *buffer, int len);
int mtd_write(const char *mtd_name, int offset, const char *buffer, int len);
// Erases erase block `block_number` (all bytes 0xFF); 0 or -1.
int mtd_erase(const char *mtd_name, int block_number);
