#include "app/video/tvpxxxx_loader.h"

#include <atomic>
#include <pthread.h>

#include "app/video/tvpxxxx.h"
#include "brenmar/base/log.h"

namespace
{

enum loader_state : int { kNotStarted, kRunning, kFinished };

// The loader is detached and never joined. Its only shared state is this
// trivially destructible word, so nothing the program's static destructors
// free can be in use by it at exit.
std::atomic<int> state{kNotStarted};

void *loader_main(void *)
{
    if (tvpxxxx_init() != 0)
        LOGMSG(LOG_err, "tvpxxxx: init failed\n");
    // The loader's last act: after this it touches nothing of the program.
    state.store(kFinished);
    state.notify_all();
    return nullptr;
}

} // namespace

int tvpxxxx_background_init(void)
{
    int expected = kNotStarted;
    if (!state.compare_exchange_strong(expected, kRunning))
        return 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, loader_main, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        state.store(kFinished);
        state.notify_all();
        LOGMSG(LOG_err, "failed to create tvpxxxx_loader thread\n");
        return -1;
    }
    return 0;
}

void tvpxxxx_background_wait(void)
{
    for (int now = state.load(); now == kRunning; now = state.load())
        state.wait(now);
    // Shutdown waits here; a program started again in the same process (as
    // the tests do) sets its chips up again.
    int finished = kFinished;
    state.compare_exchange_strong(finished, kNotStarted);
}
