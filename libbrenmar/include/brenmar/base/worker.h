// A module's background thread: started with a name and a scheduling
// policy (applied through the platform seam), stopped with a flag and a
// wake-up, and joined. One per thread; the module keeps it file-static.
//
//     worker_thread worker;
//     worker.start("clut", [] { while (worker.wait([] { return requests != 0; })) work(); },
//                  {SCHED_IDLE, 0});
//     ...
//     requests |= 1; worker.wake();
//     ...
//     worker.stop();   // also fine when never started
//
// Thread rule: start, stop and the destructor from one controlling thread
// (the main thread); wake from any thread; wait, sleep_ms and stopping from
// the body.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <sched.h>
#include <thread>

struct worker_policy {
    int policy = SCHED_OTHER; // SCHED_OTHER leaves the thread as created
    int priority = 0;
};

class worker_thread
{
public:
    worker_thread() = default;
    ~worker_thread() { stop(); }
    worker_thread(const worker_thread &) = delete;
    worker_thread &operator=(const worker_thread &) = delete;

    // Runs `body` on a new thread called `name` (the first 15 characters)
    // with the scheduling policy. 0, or -1 when a thread of this worker
    // runs already or none can be created. A policy that cannot be applied
    // leaves the thread running with the default one: scheduling_error()
    // tells, for the caller's log.
    int start(const char *name, std::function<void()> body, worker_policy policy = {});
    // The error number of applying the policy at the last start, 0 if none.
    int scheduling_error() const { return sched_error_; }

    // Raises the stop flag, wakes the body and waits for it to return.
    // Nothing when no thread runs. The body should return soon once
    // stopping() is true; a one-shot body that ignores it is simply waited
    // for. 0, or the error number of a join that failed (the body itself
    // stopping its own worker: the thread is let go and ends by returning),
    // for the caller's log.
    int stop();
    // Waits for a body that returns by itself, without raising the flag.
    // Results as stop().
    int join();

    // From a successful start until the stop or join that ends it, also
    // when the body has already returned by itself: a started worker must
    // be joined before it can start again.
    bool running() const { return running_; }
    bool stopping() const { return stop_; }

    // Wakes a wait() or sleep_ms() of the body. Callers change what the
    // body's predicate reads before calling it, and hold no lock that the
    // predicate takes.
    void wake();
    // Blocks until `ready()` is true (checked at each wake) or stopping.
    // true when ready and not stopping.
    bool wait(const std::function<bool()> &ready);
    // Sleeps `ms` on the platform clock in short steps, so that a stop is
    // seen within a step. true when the time passed, false when stopping.
    bool sleep_ms(uint32_t ms);

private:
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    int sched_error_ = 0;
    std::mutex lock_;
    std::condition_variable cv_;
};
