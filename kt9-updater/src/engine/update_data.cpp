/*
 * Holds one image of a fixed size in a process-wide buffer. update_data_from_buffer or
 * update_data_open fills it: input bytes are copied, longer input is cut and the rest is padded
 * with 0xff. update_data_get_buf hands out bounded slices of it, and update_data_close frees it.
 * Every fill frees the previous image first, so a pointer from update_data_get_buf is valid only
 * until the next fill or close.
 */
#include "updater/engine/update_data.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"

namespace
{

std::unique_ptr<unsigned char[]> image_buffer;
int image_size = 0;

} // namespace

int update_data_from_buffer(const unsigned char *in_buffer, int buf_size, int size)
{
    // Freed first, so a call that fails leaves no image behind.
    update_data_close();
    if (size < 0 || buf_size < 0 || (buf_size > 0 && !in_buffer)) {
        printf("Allocation of image buffer size %d failed\n", size);
        return -1;
    }
    // A size of 0 allocates 1 byte, so new[] gets a nonzero count while image_size stays 0.
    image_buffer.reset(new (std::nothrow) unsigned char[size > 0 ? size : 1]);
    if (!image_buffer) {
        printf("Allocation of image buffer size %d failed\n", size);
        return -1;
    }
    // For example, 3 input bytes for a size of 8 gives 3 copied bytes followed by 5 bytes of 0xff.
    const int n = std::min(buf_size, size);
    if (n > 0)
        memcpy(image_buffer.get(), in_buffer, static_cast<size_t>(n));
    memset(image_buffer.get() + n, 0xff, static_cast<size_t>(size - n));
    image_size = size;
    return size;
}

int update_data_open(const char *fname, int size)
{
    printf("Attempting to load image (%d  bytes) from %s\n", size, fname);
    unique_fd fd(plat_open(fname, O_RDONLY));
    if (!fd) {
        perror("opening image file");
        return -1;
    }
    struct stat st;
    if (plat_fstat(fd.get(), &st) != 0) {
        perror("opening image file");
        return -1;
    }
    const long long length = st.st_size;
    printf("Image file %s has length %lld\n", fname, length);
    // A file longer than size is refused here, not cut as update_data_from_buffer would cut it.
    if (length > size) {
        printf("Length is %lld but was supposed to be %d\n", length, size);
        return -1;
    }
    const int file_size = static_cast<int>(length);
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[file_size > 0 ? file_size : 1]);
    if (!data) {
        printf("Allocation of read buffer size %d failed\n", file_size);
        return -1;
    }
    const ssize_t got = plat_read_full(fd.get(), data.get(), static_cast<size_t>(file_size));
    if (got != file_size) {
        puts("Failed to read image file.");
        return -1;
    }
    return update_data_from_buffer(data.get(), file_size, size);
}

unsigned char *update_data_get_buf(int pos, int n)
{
    // Written as image_size - pos so pos + n cannot overflow. For example, with a 100-byte image,
    // (90, 10) gives a slice and (90, 11) gives null.
    if (!image_buffer || pos < 0 || n < 0 || n > image_size - pos)
        return nullptr;
    return image_buffer.get() + pos;
}

void update_data_close(void)
{
    image_buffer.reset();
    image_size = 0;
}
