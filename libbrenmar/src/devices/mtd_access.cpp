/*
 * Reads, writes and erases Linux MTD flash partitions given by device path. Each call opens the
 * device read-write on its own and queries its geometry with MEMGETINFO. Reads and writes share
 * one loop that seeks to the offset and moves the data in pieces of at most 32768 bytes, retrying
 * on EINTR. Erase works on one whole erase block, whose byte range comes from the block number and
 * the reported erase size.
 */
#include "brenmar/devices/mtd_access.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <mtd/mtd-user.h>

#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

constexpr int kPieceSize = 32768;

// An empty handle comes back when either the open or the MEMGETINFO query fails.
unique_fd mtd_open(const char *name, struct mtd_info_user *info)
{
    unique_fd fd(plat_open(name, O_RDWR));
    if (!fd) {
        LOGMSG(LOG_err, "mtd-access: failed to open serial flash %s\n", name);
        return {};
    }
    if (plat_ioctl(fd.get(), MEMGETINFO, info) != 0) {
        int err = errno;
        LOGMSG(LOG_err, "MEMGETINFO: [%d] %s\n", err, strerror(err));
        return {};
    }
    return fd;
}

// Moves the bytes piece by piece, going on from what each call really
// moved, so a short transfer neither leaves a hole nor passes for success.
template <typename Buffer, typename Op>
int transfer(const char *name, int offset, Buffer *buffer, int len, const char *who, Op op)
{
    // A length of zero or less returns 0 without opening the device.
    if (len <= 0)
        return 0;
    struct mtd_info_user info {
    };
    unique_fd fd = mtd_open(name, &info);
    if (!fd)
        return -1;
    if (plat_lseek(fd.get(), offset, SEEK_SET) != offset) {
        LOGMSG(LOG_err, "%s: error seeking flash %s to %d\n", who, name, offset);
        return -1;
    }
    int done = 0;
    while (done < len) {
        // Example: len 70000 moves pieces of 32768, 32768 and 4464, each continuing from `buffer +
        // done`.
        ssize_t n = op(fd.get(), buffer + done, static_cast<size_t>(std::min(kPieceSize, len - done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int>(n);
    }
    // A failure after some progress returns the count moved so far, so callers compare the result
    // with `len`; -1 means nothing was moved.
    return done > 0 ? done : -1;
}

} // namespace

int mtd_read(const char *mtd_name, int offset, char *buffer, int len)
{
    return transfer(mtd_name, offset, buffer, len, "mtd_read",
                    [](int fd, char *p, size_t n) { return plat_read(fd, p, n); });
}

int mtd_write(const char *mtd_name, int offset, const char *buffer, int len)
{
    return transfer(mtd_name, offset, buffer, len, "mtd_write",
                    [](int fd, const char *p, size_t n) { return plat_write(fd, p, n); });
}

int mtd_erase(const char *mtd_name, int block_number)
{
    unique_fd fd(plat_open(mtd_name, O_RDWR));
    if (!fd) {
        LOGMSG(LOG_err, "mtd-access: failed to open serial flash %s\n", mtd_name);
        return -1;
    }
    struct mtd_info_user info {
    };
    if (plat_ioctl(fd.get(), MEMGETINFO, &info) != 0) {
        int err = errno;
        printf("MEMINFO fails\n");
        LOGMSG(LOG_err, "MEMGETINFO: [%d] %s\n", err, strerror(err));
        return -1;
    }
    struct erase_info_user erase {
    };
    // Example: block 2 with an erasesize of 65536 gives start 131072 and length 65536.
    erase.start = static_cast<__u32>(block_number) * info.erasesize;
    erase.length = info.erasesize;
    int rc = plat_ioctl(fd.get(), MEMERASE, &erase);
    if (rc != 0) {
        int err = errno;
        LOGMSG(LOG_err, "MEMERASE: [%d] %s\n", err, strerror(err));
        rc = -1;
    }
    return rc;
}
