/*
 * Produces version strings for the unit's parts. MSP430 and OLED firmware numbers and the FPGA
 * revision come from their drivers. The system version comes either from the running system's
 * version file or from the flashed system partition's device tree. The full system text holds a
 * friendly part and a git part separated by '|'; the friendly, git and major readers all fetch it
 * through full_text, which chooses the source by the `flashed` flag. Failures produce "unknown"
 * text rather than an error, so callers always get a string when the buffer is usable.
 */
#include "brenmar/unit/version.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "brenmar/base/checked_alloc.h"
#include "brenmar/base/fdt_tiny.h"
#include "brenmar/base/log.h"
#include "brenmar/base/platform.h"
#include "brenmar/base/unique_fd.h"
#include "brenmar/devices/fpga.h"
#include "brenmar/devices/msp430.h"

namespace
{

const char kVersionFile[] = "/etc/kt9-version";
const char kSystemPartition[] = "/dev/mtd2";
const char kUnknown[] = "unknown";
const char kUnknownFull[] = "unknown|unknown";
// Only the file's first line is read, up to 1023 characters.
constexpr size_t kLineMax = 1024;
// The partition is read in pieces of at most this many bytes.
constexpr size_t kReadChunk = 61440;
// Bounds the text the git and major readers work on: at most 199 characters.
constexpr size_t kGitTextMax = 200;

// Returns the snprintf result, the length of the whole text, which can exceed size - 1 when the
// buffer truncates it; callers clamp it before using it as a length.
int version_get_from_file(const char *path, char *buffer, size_t size)
{
    FILE *f = plat_fopen(path, "r");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "verinfo: failed to open '%s': [%d] %s\n", path, err, strerror(err));
        return snprintf(buffer, size, "%s", kUnknown);
    }
    char line[kLineMax];
    if (!fgets(line, sizeof(line), f)) {
        // errno only describes the failure when ferror says a read error happened; an empty file
        // reaches here with err 0.
        int err = ferror(f) ? errno : 0;
        LOGMSG(LOG_err, "verinfo: failed to read line from '%s': [%d] %s\n", path, err, strerror(err));
        fclose(f);
        return snprintf(buffer, size, "%s", kUnknown);
    }
    fclose(f);
    // Erased flash reads as 0xFF; what follows is not text.
    if (char *erased = strchr(line, '\xff'))
        *erased = '\0';
    // The newline that fgets keeps, if any, is copied into the result as well.
    return snprintf(buffer, size, "%s", line);
}

// Sizes the image by seeking to the end, then rewinds and reads it all; a size of zero, a failed
// seek or resize, or any read returning 0 or less gives false.
bool read_partition(const char *path, std::vector<unsigned char> *image)
{
    unique_fd fd(plat_open(path, O_RDONLY));
    if (!fd)
        return false;
    off_t size = plat_lseek(fd.get(), 0, SEEK_END);
    bool ok = size > 0 && plat_lseek(fd.get(), 0, SEEK_SET) == 0 && checked_resize(*image, static_cast<size_t>(size));
    size_t done = 0;
    while (ok && done < image->size()) {
        // For example, a 100000-byte partition is read as 61440 bytes, then 38560.
        size_t want = std::min(kReadChunk, image->size() - done);
        ssize_t got = plat_read(fd.get(), image->data() + done, want);
        if (got <= 0)
            ok = false;
        else
            done += static_cast<size_t>(got);
    }
    return ok;
}

// Any nonzero `flashed` selects the flashed system, zero the running one.
int full_text(int flashed, char *buffer, size_t size)
{
    return flashed ? version_get_full_flashed_system(buffer, size) : version_get_full_executing_system(buffer, size);
}

// Takes the first decimal digit anywhere in the friendly text, one digit only: "v2.1.3" gives 2,
// "12.0" gives 1, and "unknown" gives -1.
int major_of(int flashed)
{
    char text[kGitTextMax];
    version_get_system_friendly(flashed, text, sizeof(text));
    for (const char *p = text; *p; ++p)
        if (*p >= '0' && *p <= '9')
            return *p - '0';
    return -1;
}

} // namespace

namespace
{

// Clears the whole buffer before writing; a negative firmware number becomes "unknown". Returns 0
// for a null or empty buffer.
int firmware_text(int version, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    memset(buffer, 0, size);
    if (version < 0)
        return snprintf(buffer, size, "unknown");
    return snprintf(buffer, size, "%d", version);
}

} // namespace

int version_get_msp430(char *buffer, size_t size) { return firmware_text(msp430_firmware_version_get(), buffer, size); }

int version_get_fpga(char *buffer, size_t size)
{
    int major = 0, minor = 0, build = 0;
    // A nonzero result from fpga_revision means no revision is available.
    if (fpga_revision(&major, &minor, &build) != 0)
        return snprintf(buffer, size, "unknown");
    return snprintf(buffer, size, "%d.%d.%d", major, minor, build);
}

int version_get_oled(char *buffer, size_t size)
{
    return firmware_text(msp430_oled_firmware_version_get(), buffer, size);
}

int version_get_full_executing_system(char *buffer, size_t size)
{
    return version_get_from_file(kVersionFile, buffer, size);
}

// Returns the number of bytes copied, not an snprintf-style length. A zero offset or zero length
// from the device tree is treated as property not found, and the result falls back to
// "unknown|unknown" with a return of 15.
int version_get_full_flashed_system(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    memset(buffer, 0, size);
    std::vector<unsigned char> image;
    int offset = 0, length = 0;
    if (read_partition(kSystemPartition, &image) &&
        fdt_find_node_property(image.data(), image.size(), "version_blob", "data", &offset, &length) == 0 &&
        offset != 0 && length != 0) {
        // The property's bytes are copied as they are and truncated to fit: with size 8 and length
        // 20, 7 bytes are copied and then terminated.
        size_t n = std::min(static_cast<size_t>(length), size - 1);
        memcpy(buffer, image.data() + offset, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    snprintf(buffer, size, "%s", kUnknownFull);
    return static_cast<int>(sizeof(kUnknownFull) - 1);
}

// Cuts the full text at its first '|': "2.1.0|abc123" becomes "2.1.0". Text without a '|' is kept
// whole.
int version_get_system_friendly(int flashed, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    int full = full_text(flashed, buffer, size);
    // A truncated read reports more than the buffer holds, so the count is clamped to keep memchr
    // within the written text.
    size_t len = std::min(full < 0 ? size_t{0} : static_cast<size_t>(full), size - 1);
    if (char *bar = static_cast<char *>(memchr(buffer, '|', len)))
        *bar = '\0';
    return static_cast<int>(strlen(buffer));
}

// Returns the text after the first '|'. When there is none, as with the running system's
// "unknown", the buffer is left empty and 0 is returned.
int version_get_system_git(int flashed, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    // The text is read through a buffer of its own of 200 bytes: its first
    // 199 characters.
    char text[kGitTextMax] = {};
    int full = full_text(flashed, text, sizeof(text));
    size_t len = std::min(full < 0 ? size_t{0} : static_cast<size_t>(full), kGitTextMax - 1);
    const char *bar = static_cast<const char *>(memchr(text, '|', len));
    if (!bar)
        return 0;
    // Only characters before the clamped end are taken: for "2.1|abc" (len 7) the bar is at index
    // 3 and at most 3 characters follow it.
    size_t n = std::min(strnlen(bar + 1, len - static_cast<size_t>(bar + 1 - text)), size - 1);
    memcpy(buffer, bar + 1, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int version_get_system_major(int flashed)
{
    // The running system's value is read afresh on each call.
    if (!flashed)
        return major_of(0);
    // Reading it means reading the whole system partition.
    static std::once_flag once;
    static int flashed_major = -1;
    // call_once makes concurrent first callers wait for the single read; its result, including -1,
    // is kept for the life of the process.
    std::call_once(once, [] { flashed_major = major_of(1); });
    return flashed_major;
}
