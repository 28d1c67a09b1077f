/*
 * Writes one block with retries: it reads the block, stops with 0 on a match, otherwise writes and
 * reads again. At most three writes are made, and success is judged only by a read taken after the
 * last write.
 */
#include "updater/engine/update_verify.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr int kWrites = 3;

} // namespace

int update_block_write(const char *kind, unsigned address, const unsigned char *data, int len, unsigned char *scratch,
                       const std::function<bool()> &read, const std::function<bool()> &write)
{
    // For example, a block that already matches returns 0 with no write. One still different after
    // the third write returns -1 after four reads.
    for (int writes = 0;; ++writes) {
        // A failed read is not compared: the buffer holds another block.
        if (!read())
            return -1;
        if (memcmp(scratch, data, static_cast<size_t>(len)) == 0) {
            printf("%s block at 0x%08x matches\n", kind, address);
            return 0;
        }
        if (writes == kWrites) {
            printf("%s block at 0x%08x still differs after %d writes\n", kind, address, kWrites);
            return -1;
        }
        printf(" Writing %s block at 0x%08x\n", kind, address);
        if (!write())
            return -1;
    }
}
