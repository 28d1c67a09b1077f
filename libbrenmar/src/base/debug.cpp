#include "brenmar/base/debug.h"

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

#include "brenmar/base/console_mode.h"

namespace
{

// Only async-signal-safe calls from here on: the handler may run with the
// allocator or a stdio lock held by the code that crashed.
void write_str(const char *s) { (void)!write(STDERR_FILENO, s, strlen(s)); }

const char *signal_name(int sig)
{
    switch (sig) {
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    default: return "???";
    }
}

} // namespace

void dump_backtrace(void)
{
    void *frames[100];
    write_str("Backtrace\n");
    int n = backtrace(frames, 100);
    // backtrace_symbols_fd gives the same lines as backtrace_symbols
    // without allocating.
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    write_str("End of backtrace\n");
}

void crash_signal_handler(int sig)
{
    write_str("Signal ");
    write_str(signal_name(sig));
    write_str("\n");
    dump_backtrace();
    console_mode_restore();
    _exit(1);
}

void install_crash_handlers(void)
{
    // backtrace() loads libgcc on its first use, which allocates; do that
    // now rather than inside a crash.
    void *warm[1];
    backtrace(warm, 1);

    static const int fatal[] = {SIGSEGV, SIGBUS, SIGABRT, 0};
    set_signal_handler(fatal, crash_signal_handler, SA_RESETHAND);
}

void set_signal_handler(const int *signals, void (*handler)(int), int flags)
{
    struct sigaction sa {
    };
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    for (; *signals; ++signals)
        sigaction(*signals, &sa, nullptr);
}
