#include "app/main/stop_signal.h"

#include <atomic>
#include <csignal>

#include "brenmar/base/console_mode.h"
#include "brenmar/base/debug.h"

namespace
{

// Written in a signal handler, which may: see console_mode.cpp on atomics
// on the unit's ARMv5.
std::atomic<int> pending{0};

// Only async-signal-safe work: the main loop, not the handler, shuts down.
void on_stop_signal(int sig)
{
    int none = 0;
    if (pending.compare_exchange_strong(none, sig))
        return;
    // The shutdown did not come: the user insists.
    console_mode_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_action(void (*handler)(int))
{
    static const int stop[] = {SIGINT, SIGTERM, 0};
    // A wait of the main thread (vertical sync, a device) goes on rather
    // than failing with EINTR.
    set_signal_handler(stop, handler, SA_RESTART);
}

} // namespace

void stop_signal_install(void)
{
    pending.store(0);
    set_action(on_stop_signal);
}

void stop_signal_uninstall(void)
{
    set_action(SIG_DFL);
    pending.store(0);
}

int stop_signal_pending(void) { return pending.load(); }
