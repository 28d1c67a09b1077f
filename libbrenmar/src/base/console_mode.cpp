#include "brenmar/base/console_mode.h"

#include <atomic>

#include "brenmar/base/platform.h"

namespace
{

// The mode the terminal had when the program first took it.
struct termios saved_mode;
// Set only once the saved mode is complete, and taken by whoever restores
// it first: a signal handler and the shutdown never both write it.
// Signal handlers may use these: the unit's ARMv5 has no atomic
// instructions, so the compiler cannot call them always lock-free, but it
// builds them on libgcc's __sync helpers over the kernel's compare-and-swap,
// which take no lock; on x86 they are plain instructions.
std::atomic<bool> changed{false};
// The terminal the keys come from while the program wants them, or -1.
std::atomic<int> console_fd{-1};

// Whether the program may change and read terminal `fd` without being
// stopped: it holds the terminal's foreground, or the terminal is not the
// controlling terminal of its session (no job control on it then).
bool in_foreground(int fd)
{
    const pid_t holder = plat_tcgetpgrp(fd);
    return holder < 0 || holder == plat_getpgrp();
}

// Clears ICANON in `mode` and applies it; saves `mode` first unless a mode
// is saved already (the terminal is taken again after a stop).
bool take(int fd, struct termios mode)
{
    if (!changed.load()) {
        saved_mode = mode;
        changed.store(true);
    }
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    return plat_tcsetattr(fd, TCSANOW, &mode) == 0;
}

} // namespace

int console_mode_keys(int fd)
{
    console_mode_restore();
    struct termios mode {
    };
    if (plat_tcgetattr(fd, &mode) != 0)
        return -1;
    console_fd.store(fd);
    if (!in_foreground(fd))
        return 1;
    if (!take(fd, mode)) {
        changed.store(false);
        console_fd.store(-1);
        return -1;
    }
    return 0;
}

bool console_mode_follow(void)
{
    const int fd = console_fd.load();
    if (fd < 0)
        return true;
    if (!in_foreground(fd))
        return false;
    struct termios mode {
    };
    if (plat_tcgetattr(fd, &mode) == 0 && (mode.c_lflag & ICANON))
        take(fd, mode);
    return true;
}

void console_mode_restore(void)
{
    const int fd = console_fd.exchange(-1);
    if (changed.exchange(false) && fd >= 0 && in_foreground(fd))
        plat_tcsetattr(fd, TCSANOW, &saved_mode);
}
