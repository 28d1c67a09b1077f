// The simulated monotonic clock. Programs run on real time; tests switch to
// a manual clock that they advance, so that time-outs and protocol waits
// run instantly and exactly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

class sim_clock
{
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

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    mode mode_;
    uint64_t virtual_ns_ = 0;
    int64_t realtime_offset_ns_ = 0;
    int sleepers_ = 0;
};
