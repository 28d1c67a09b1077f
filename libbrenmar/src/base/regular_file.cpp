#include "brenmar/base/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

unique_fd regular_file_open(const char *path)
{
    // Non-blocking, so that the open of a FIFO returns at once; a regular
    // file reads the same either way.
    unique_fd fd(plat_open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return fd;
    struct stat st {
    };
    int err = 0;
    if (plat_fstat(fd.get(), &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err) {
        fd.reset();
        errno = err;
    }
    return fd;
}

FILE *regular_file_fopen(const char *path)
{
    unique_fd fd = regular_file_open(path);
    if (!fd)
        return nullptr;
    FILE *f = plat_fdopen(fd.get(), "rb");
    if (f) {
        fd.release();
    } else {
        const int err = errno;
        fd.reset();
        errno = err;
    }
    return f;
}
