#include "sim/sim_clock.h"

#include <cerrno>

namespace
{

uint64_t host_ns(clockid_t clock)
{
    struct timespec ts {
    };
    ::clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

} // namespace

sim_clock::sim_clock(mode m) : mode_(m)
{
    // Virtual time starts at a plausible uptime rather than zero, so code
    // that treats 0 as "never" is not accidentally right.
    virtual_ns_ = 1000ull * 1000000000ull;
    realtime_offset_ns_ = static_cast<int64_t>(host_ns(CLOCK_REALTIME)) - static_cast<int64_t>(virtual_ns_);
}

sim_clock::mode sim_clock::get_mode() const
{
    std::lock_guard<std::mutex> g(lock_);
    return mode_;
}

void sim_clock::set_mode(mode m)
{
    std::lock_guard<std::mutex> g(lock_);
    if (mode_ == mode::real && m != mode::real)
        virtual_ns_ = host_ns(CLOCK_MONOTONIC);
    mode_ = m;
    changed_.notify_all();
}

uint64_t sim_clock::now_ns() const
{
    std::lock_guard<std::mutex> g(lock_);
    return mode_ == mode::real ? host_ns(CLOCK_MONOTONIC) : virtual_ns_;
}

void sim_clock::gettime(clockid_t clock, struct timespec *ts) const
{
    uint64_t ns;
    if (clock == CLOCK_MONOTONIC) {
        ns = now_ns();
    } else {
        std::lock_guard<std::mutex> g(lock_);
        ns = mode_ == mode::real ? host_ns(CLOCK_REALTIME)
                                 : static_cast<uint64_t>(static_cast<int64_t>(virtual_ns_) + realtime_offset_ns_);
    }
    ts->tv_sec = static_cast<time_t>(ns / 1000000000ull);
    ts->tv_nsec = static_cast<long>(ns % 1000000000ull);
}

void sim_clock::sleep_ns(uint64_t ns)
{
    std::unique_lock<std::mutex> g(lock_);
    switch (mode_) {
    case mode::real: {
        g.unlock();
        struct timespec ts {
        };
        ts.tv_sec = static_cast<time_t>(ns / 1000000000ull);
        ts.tv_nsec = static_cast<long>(ns % 1000000000ull);
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return;
    }
    case mode::auto_advance:
        virtual_ns_ += ns;
        changed_.notify_all();
        return;
    case mode::manual: {
        uint64_t until = virtual_ns_ + ns;
        ++sleepers_;
        changed_.notify_all();
        changed_.wait(g, [&] { return mode_ != mode::manual || virtual_ns_ >= until; });
        --sleepers_;
        return;
    }
    }
}

void sim_clock::advance_ms(uint64_t ms) { advance_ns(ms * 1000000ull); }

void sim_clock::advance_ns(uint64_t ns)
{
    std::lock_guard<std::mutex> g(lock_);
    virtual_ns_ += ns;
    changed_.notify_all();
}

void sim_clock::set_ms(uint64_t ms)
{
    std::lock_guard<std::mutex> g(lock_);
    virtual_ns_ = ms * 1000000ull;
    changed_.notify_all();
}

int sim_clock::sleepers() const
{
    std::lock_guard<std::mutex> g(lock_);
    return sleepers_;
}
