#include "brenmar/base/console_mode.h"

#include <atomic>

#include "brenmar/base/platform.h"

namespace
{

struct termios saved_mode;
int saved_fd = -1;
// Set only once the saved mode is complete, and taken by whoever restores
// it first: a signal handler and the shutdown never both write it.
// Signal handlers may use it: the unit's ARMv5 has no atomic instructions,
// so the compiler cannot call it always lock-free, but it builds it on
// libgcc's __sync helpers over the kernel's compare-and-swap, which take no
// lock; on x86 it is a plain instruction.
std::atomic<bool> changed{false};

} // namespace

int console_mode_keys(int fd)
{
    console_mode_restore();
    struct termios mode {
    };
    if (plat_tcgetattr(fd, &mode) != 0)
        return -1;
    saved_mode = mode;
    saved_fd = fd;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    if (plat_tcsetattr(fd, TCSANOW, &mode) != 0)
        return -1;
    changed.store(true);
    return 0;
}

void console_mode_restore(void)
{
    if (changed.exchange(false))
        plat_tcsetattr(saved_fd, TCSANOW, &saved_mode);
}
