/*
 * Path and mount queries that answer 1 or 0. The three type checks stat the path and test its
 * mode, so a path that cannot be stat'ed counts as none of them. media_mounted scans the kernel's
 * mount table for a mount target equal to the given directory.
 */
#include "app/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "brenmar/log.h"
#include "brenmar/platform.h"

int path_is_device(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? 1 : 0;
}

int path_is_file(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int path_is_dir(const char *path)
{
    struct stat st {
    };
    return plat_stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

// The directory must equal the mount target as a whole, so "/media/sd" does not match
// "/media/sdcard". When the table cannot be opened the error is logged and 0 is returned.
int media_mounted(const char *directory)
{
    FILE *f = plat_fopen("/proc/mounts", "r");
    if (!f) {
        int err = errno;
        LOGMSG(LOG_err, "unable to open /proc/mounts: [%d] %s\n", err, strerror(err));
        return 0;
    }
    char line[1024];
    int found = 0;
    while (fgets(line, sizeof(line), f)) {
        // "source target type options ...": compare the second field whole.
        char *space = strchr(line, ' ');
        if (!space)
            continue;
        char *target = space + 1;
        char *end = strchr(target, ' ');
        if (end && static_cast<size_t>(end - target) == strlen(directory) &&
            strncmp(target, directory, static_cast<size_t>(end - target)) == 0) {
            found = 1;
            break;
        }
    }
    fclose(f);
    return found;
}
