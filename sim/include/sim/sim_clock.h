// The simulated monotonic clock. Programs a person runs are on real time;
// tests switch to a manual clock that they advance, so that time-outs and
// protocol waits run instantly and exactly. A program under a process test
// runs on the manual clock too, advanced through the control channel
// ("clock advance MS", run_for): its waits then depend on what the test
// lets happen, never on how busy the machine is.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <list>
#include <mutex>
#include <string>
#include <sys/types.h>

class sim_clock
{
    struct waiter {
        pid_t tid;
        uint64_t until;
        int wake_fd; // -1: sleeps on changed_
    };

public:
    enum class mode {
        real,        // the machine's monotonic clock
        manual,      // stands still; sleeps block until advance() passes them
        auto_advance // stands still; a sleep moves it forward and returns
    };

    explicit sim_clock(mode m = mode::real);

    mode get_mode() const;
    void set_mode(mode m);

    // Nanoseconds of the simulated monotonic clock.
    uint64_t now_ns() const;
    void gettime(clockid_t clock, struct timespec *ts) const;
    void sleep_ns(uint64_t ns);

    // Manual modes only: moves the clock forward and wakes sleepers whose
    // time has come.
    void advance_ms(uint64_t ms);
    void advance_ns(uint64_t ns);
    // Sets the manual clock to a millisecond value (to test the 32-bit wrap).
    void set_ms(uint64_t ms);
    // Number of threads sleeping on the manual clock (for tests to wait for
    // a worker to reach its sleep).
    int sleepers() const;

    // A poll on the manual clock that ends at `until_ns` (UINT64_MAX: only
    // when a descriptor is ready): while it lives, the clock knows the
    // deadline and, once it passes, makes the eventfd `wake_fd` readable,
    // which the poll waits on beside its descriptors.
    class timed_wait
    {
    public:
        timed_wait(sim_clock &clock, uint64_t until_ns, int wake_fd);
        ~timed_wait();
        timed_wait(const timed_wait &) = delete;
        timed_wait &operator=(const timed_wait &) = delete;

    private:
        sim_clock &clock_;
        std::list<waiter>::iterator at_;
    };

    // The manual clock moved `ns` forward the way time passes for a
    // program: one deadline of a waiting thread at a time, and at each,
    // first every thread of this process but the caller settled (sleeping
    // on this clock until a later time, or blocked on something else), so
    // that what was due has been done before time goes on. false when the
    // clock is not manual, or when some thread stayed busy for
    // `busy_limit_ms` of real time at one step (the clock moves on all the
    // same; *busy names those threads).
    bool run_for(uint64_t ns, std::string *busy = nullptr, int busy_limit_ms = 60000);

private:
    void wake_due_locked();
    bool settle(std::string *busy, int busy_limit_ms);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    mode mode_;
    uint64_t virtual_ns_ = 0;
    int64_t realtime_offset_ns_ = 0;
    int sleepers_ = 0;
    std::list<waiter> waiters_;
    // Counts every start and end of a wait, so that a settle sees a thread
    // that came or went while it looked.
    uint64_t generation_ = 0;
};
