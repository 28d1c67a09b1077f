// The MTD writer: one erase block per chunk, compared before it is touched,
// so that an update that changes little erases little, and read back after
// the last attempt, so that a block the flash would not take fails the
// update rather than leaving a broken boot loader or kernel reported good.
#include "updater/engine/update_mtd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <memory>
#include <mtd/mtd-user.h>
#include <new>

#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "updater/engine/update.h"
#include "updater/engine/update_verify.h"

namespace
{

// The largest single read used while reading a block back.
constexpr int kReadPiece = 8192;

// The partition open between START and END, one at a time; local_buffer is one erase block and
// receives the read-back bytes.
unique_fd mtd_fd;
std::unique_ptr<unsigned char[]> local_buffer;
int local_size = 0;

bool get_info(int fd, struct mtd_info_user *info)
{
    if (plat_ioctl(fd, MEMGETINFO, info) != 0) {
        perror("MEMGETINFO");
        return false;
    }
    return true;
}

// Succeeds only if the resulting position equals offset exactly.
bool seek_to(int offset)
{
    if (plat_lseek(mtd_fd.get(), offset, SEEK_SET) != offset) {
        printf("Error seeking flash to %d\n", offset);
        return false;
    }
    return true;
}

// The `len` bytes at `offset` into the read-back buffer.
bool read_back(int offset, int len)
{
    if (!seek_to(offset))
        return false;
    for (int done = 0; done < len;) {
        ssize_t n =
            plat_read(mtd_fd.get(), local_buffer.get() + done, static_cast<size_t>(std::min(kReadPiece, len - done)));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A read that gives nothing (past the partition's end) would never
        // finish.
        if (n <= 0) {
            puts("Read failed");
            return false;
        }
        done += static_cast<int>(n);
    }
    return true;
}

// Closes the partition and frees the buffer. mtd_update_init runs it first, so a partition left
// open by an update that never sent END is closed.
void mtd_update_end()
{
    mtd_fd.reset();
    local_buffer.reset();
    local_size = 0;
}

int mtd_update_init(const char *partition, int len, int *requested_size)
{
    mtd_update_end();
    printf("Start updating %s\n", partition);
    mtd_fd.reset(plat_open(partition, O_RDWR));
    if (!mtd_fd) {
        printf("failed to open serial flash %s\n", partition);
        return -1;
    }
    struct mtd_info_user info;
    if (!get_info(mtd_fd.get(), &info))
        return -1;
    printf("Got info from the flash %s\n", partition);
    printf("type %x\n", info.type);
    printf("flags %x\n", info.flags);
    printf("size %x\n", info.size);
    printf("erasesize %x\n", info.erasesize);
    printf("writesize %x\n", info.writesize);
    // A negative length, or one larger than the whole partition, is refused.
    if (len < 0 || static_cast<unsigned>(len) > info.size) {
        printf("%d bytes do not fit %s\n", len, partition);
        return -1;
    }
    if (info.erasesize == 0 || info.erasesize > 0x4000000) {
        printf("Bad erase size %x\n", info.erasesize);
        return -1;
    }
    // The chunk size is one erase block, so every DATA offset from update_from_mem is a multiple
    // of it. For example, with an erase size of 0x10000, a 0x25000-byte kernel goes as blocks at
    // 0, 0x10000 and 0x20000, the last holding 0x5000 bytes.
    local_size = static_cast<int>(info.erasesize);
    local_buffer.reset(new (std::nothrow) unsigned char[local_size]);
    if (!local_buffer) {
        puts("Could not allocate memory for mtd buffer");
        return -1;
    }
    if (requested_size)
        *requested_size = local_size;
    return 0;
}

int mtd_update_data(int offset, int len, const unsigned char *data)
{
    // More than one erase block per call is refused.
    if (!mtd_fd || !data || offset < 0 || len <= 0 || len > local_size)
        return -1;
    // Queried again for the erase size the erase step needs.
    struct mtd_info_user info;
    if (!get_info(mtd_fd.get(), &info))
        return -1;
    return update_block_write(
        "mtd", static_cast<unsigned>(offset), data, len, local_buffer.get(), [&] { return read_back(offset, len); },
        [&] {
            // Erases the whole block at offset, then writes len bytes. For a short last chunk, the
            // rest of the block is left erased.
            struct erase_info_user erase;
            erase.start = static_cast<__u32>(offset);
            erase.length = info.erasesize;
            if (plat_ioctl(mtd_fd.get(), MEMERASE, &erase) != 0) {
                puts("Erase failed");
                return false;
            }
            if (!seek_to(offset))
                return false;
            if (plat_write(mtd_fd.get(), data, static_cast<size_t>(len)) != len) {
                puts("Write failed");
                return false;
            }
            return true;
        });
}

// END always returns 0, including after a failed step.
int mtd_updater(const char *partition, int op, int offset, int len, unsigned char *buffer, int *requested_size)
{
    switch (op) {
    case UPDATE_OP_START: return mtd_update_init(partition, len, requested_size);
    case UPDATE_OP_DATA: return mtd_update_data(offset, len, buffer);
    case UPDATE_OP_END: mtd_update_end(); return 0;
    default: return -1;
    }
}

} // namespace

int uboot_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size)
{
    return mtd_updater("/dev/mtd1", op, offset, len, buffer, requested_size);
}

int linux_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size)
{
    return mtd_updater("/dev/mtd2", op, offset, len, buffer, requested_size);
}

int version_updater(int op, int offset, int len, unsigned char *buffer, int *requested_size)
{
    return mtd_updater("/dev/mtd5", op, offset, len, buffer, requested_size);
}

// Returns -1 when the partition cannot be opened or queried. A size above INT_MAX is reported as
// INT_MAX.
int mtd_updater_size(const char *partition)
{
    unique_fd fd(plat_open(partition, O_RDONLY));
    if (!fd) {
        printf("failed to open serial flash %s\n", partition);
        return -1;
    }
    struct mtd_info_user info;
    if (!get_info(fd.get(), &info))
        return -1;
    return info.size > 0x7fffffffu ? 0x7fffffff : static_cast<int>(info.size);
}
