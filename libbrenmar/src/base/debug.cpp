#include "brenmar/base/debug.h"

#include <cerrno>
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

// The program's own faults: ignoring them is no choice the kernel leaves.
const int kFaults[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// The signals besides those whose default is to end the process. SIGINT,
// SIGTERM and SIGHUP are a request to end in order in kt9_app, which
// installs its own handler for them over this one.
const int kEnding[] = {SIGHUP,    SIGINT,  SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                       SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGXCPU, SIGXFSZ, SIGSTKFLT};

void ending_signal_handler(int sig)
{
    const int saved_errno = errno;
    console_mode_restore();
    // Installed with SA_RESETHAND, so the default action is back: the
    // signal, held until the handler returns, ends the process as it would
    // have without it.
    raise(sig);
    errno = saved_errno;
}

// Installs `handler` for `sig`; with `only_default`, only where the
// process has neither ignored it nor given it a handler of its own.
void install(int sig, void (*handler)(int), bool only_default)
{
    struct sigaction old {
    };
    if (only_default && (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL))
        return;
    struct sigaction sa {
    };
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
}

} // namespace

const char *signal_name(int sig)
{
    switch (sig) {
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    case SIGQUIT: return "SIGQUIT";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "???";
    }
}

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

    for (int sig : kFaults)
        install(sig, crash_signal_handler, false);
    install(SIGQUIT, crash_signal_handler, true);
    for (int sig : kEnding)
        install(sig, ending_signal_handler, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        install(sig, ending_signal_handler, true);
}
