// The one owner of a descriptor from the platform seam: move-only, closed
// through the seam when it goes out of scope or is reset. A module keeps
// its descriptors in these so that every error path closes them; a
// descriptor handed across a module boundary as a plain int leaves its
// owner with release().
//
//     unique_fd fd(plat_open(path, O_RDONLY));
//     if (!fd)
//         return -1;               // nothing to close
//     if (plat_ioctl(fd.get(), ...) != 0)
//         return -1;               // closed here
//     return fd.release();         // the caller closes it now
#pragma once

#include <utility>

#include "brenmar/base/platform.h"

class unique_fd
{
public:
    unique_fd() = default;
    // Takes `fd` over; a negative one (a failed open) makes an empty owner.
    explicit unique_fd(int fd) : fd_(fd < 0 ? -1 : fd) {}
    ~unique_fd() { reset(); }
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    unique_fd(unique_fd &&other) noexcept : fd_(other.release()) {}
    unique_fd &operator=(unique_fd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it; the owner is empty after.
    int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes `fd` over.
    void reset(int fd = -1)
    {
        const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
        if (old >= 0)
            plat_close(old);
    }
    // Closes now for a caller that must know the result (a close can report
    // a write the medium refused). 0, or -1 with errno; the owner is empty
    // either way. 0 when there was nothing to close.
    int close()
    {
        const int old = release();
        return old >= 0 ? plat_close(old) : 0;
    }

private:
    int fd_ = -1;
};
