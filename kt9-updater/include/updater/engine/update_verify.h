// The compare-before-write loop the flash writers share: a block that
// already holds its data is left alone, one that does not is written and
// read back, and a block the flash still will not take after the third
// write is a failure rather than a success that hides a broken image.
#pragma once

#include <functional>

// `read` fills `scratch` with the block's `len` bytes as the flash holds
// them, `write` writes `data` to it (erasing as it must); both give false
// on failure. `kind` and `address` name the block in the messages ("mtd
// block at 0x%08x matches"). 0 once the block holds `data`; -1 when a read
// or write failed or the block still differs after three writes.
int update_block_write(const char *kind, unsigned address, const unsigned char *data, int len, unsigned char *scratch,
                       const std::function<bool()> &read, const std::function<bool()> &write);
