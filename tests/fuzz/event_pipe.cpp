// The event pipe ("/tmp/kt9-event"), which any process of the unit may
// write to: whatever arrives is taken as events or refused, line by line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "brenmar/unit/event.h"
#include "fuzz/support/fuzz_sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        fuzz_sim_setup();
        // The console is an event source too: it must read nothing here.
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0)
            abort();
        close(null_fd);
        return true;
    }();
    (void)once;
    // More than the pipe holds would block the writer.
    if (size > 16384)
        return 0;
    if (event_init() != 0)
        abort();
    int fd = open(fuzz_host_path("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        perror("fuzz: event pipe");
        abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    // Each call reads what the pipe holds and takes one event of it.
    struct event e;
    for (size_t i = 0; i < size + 4; i++)
        if (event_get(&e) == 1 && (e.type < EVENT_INVALID || e.type > EVENT_EXIT))
            abort();
    event_uninit();
    return 0;
}
