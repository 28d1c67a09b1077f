// The simulator backend: thread policies and time.
#include "sim/sim_platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/netlink.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim_platform_internal.h"

namespace fs = std::filesystem;
using namespace sim_detail;

// ---- threads ----

int sim_platform::thread_set_scheduling(pthread_t thread, int policy, int priority)
{
    // The unit's policies compete with everything else on this machine: an
    // idle thread starves behind a busy build and a real-time one takes a
    // core. They are granted without effect unless asked for.
    if (!getenv("KT9_SIM_SCHED"))
        return 0;
    struct sched_param param {
    };
    param.sched_priority = priority;
    return ::pthread_setschedparam(thread, policy, &param);
}

// ---- time ----

int sim_platform::clock_gettime(clockid_t clock, struct timespec *ts)
{
    if (clock != CLOCK_MONOTONIC && clock != CLOCK_REALTIME)
        return fail(EINVAL);
    clock_.gettime(clock, ts);
    return 0;
}

int sim_platform::nanosleep(const struct timespec *req)
{
    if (req->tv_sec < 0 || req->tv_nsec < 0 || req->tv_nsec >= 1000000000L)
        return fail(EINVAL);
    clock_.sleep_ns(static_cast<uint64_t>(req->tv_sec) * 1000000000ull + static_cast<uint64_t>(req->tv_nsec));
    return 0;
}
