#include "app/main/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include "brenmar/base/console_mode.h"

namespace
{

constexpr int kStop[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof(kStop) / sizeof(kStop[0]);

// Written in a signal handler, which may: see console_mode.cpp on atomics
// on the unit's ARMv5.
std::atomic<int> pending{0};
// What each signal did before the install; whether it was replaced.
struct sigaction before[kCount];
bool replaced[kCount];

// Only async-signal-safe work: the main loop, not the handler, shuts down.
void on_stop_signal(int sig)
{
    int none = 0;
    if (pending.compare_exchange_strong(none, sig))
        return;
    // The shutdown did not come: the user insists.
    const int saved_errno = errno;
    console_mode_restore();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved_errno;
}

} // namespace

void stop_signal_install(void)
{
    pending.store(0);
    struct sigaction sa {
    };
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // A wait of the main thread (vertical sync, a device) goes on rather
    // than failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int i = 0; i < kCount; ++i)
        replaced[i] = sigaction(kStop[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN &&
                      sigaction(kStop[i], &sa, nullptr) == 0;
}

void stop_signal_uninstall(void)
{
    for (int i = 0; i < kCount; ++i) {
        if (replaced[i])
            sigaction(kStop[i], &before[i], nullptr);
        replaced[i] = false;
    }
    pending.store(0);
}

int stop_signal_pending(void) { return pending.load(); }
