// What the parts of the simulator backend share: small path and error
// helpers. Private to sim/src.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "sim/sim_device.h"

namespace sim_detail
{

inline std::string base_name(const std::string &path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline void fill_device_stat(const sim_device &dev, struct stat *st)
{
    std::memset(st, 0, sizeof(*st));
    st->st_mode = dev.mode();
    st->st_nlink = 1;
    st->st_size = dev.size();
    st->st_blksize = 4096;
}

// -1 with errno set, the POSIX way of failing.
inline int fail(int err)
{
    errno = err;
    return -1;
}

// Whether `path` is `dir` or lies below it.
inline bool below(const std::string &path, const std::string &dir)
{
    return path == dir ||
           (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

} // namespace sim_detail
