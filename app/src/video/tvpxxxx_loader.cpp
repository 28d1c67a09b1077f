#include "app/video/tvpxxxx_loader.h"

#include "app/video/tvpxxxx.h"
#include "brenmar/base/log.h"
#include "brenmar/base/worker.h"

namespace
{

// Running from its start until the wait at shutdown has joined it, so a
// second start-up call meanwhile does nothing.
worker_thread loader;

void loader_main()
{
    if (tvpxxxx_init() != 0)
        LOGMSG(LOG_err, "tvpxxxx: init failed\n");
}

} // namespace

int tvpxxxx_background_init(void)
{
    if (loader.running())
        return 0;
    if (loader.start("tvpxxxx_loader", loader_main) != 0) {
        LOGMSG(LOG_err, "failed to create tvpxxxx_loader thread\n");
        return -1;
    }
    return 0;
}

void tvpxxxx_background_wait(void)
{
    // A program started again in the same process (as the tests do) sets
    // its chips up again.
    loader.join();
}
