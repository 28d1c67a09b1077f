#include "sim/sim_clock.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

#include "sim_threads.h"

namespace
{

uint64_t host_ns(clockid_t clock)
{
    struct timespec ts {
    };
    ::clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void signal_fd(int fd)
{
    const uint64_t one = 1;
    (void)!::write(fd, &one, sizeof(one));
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
    wake_due_locked();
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
        wake_due_locked();
        return;
    case mode::manual: {
        const uint64_t until = virtual_ns_ + ns;
        auto at = waiters_.insert(waiters_.end(), waiter{sim_thread_id(), until, -1});
        ++generation_;
        ++sleepers_;
        changed_.notify_all();
        changed_.wait(g, [&] { return mode_ != mode::manual || virtual_ns_ >= until; });
        --sleepers_;
        waiters_.erase(at);
        ++generation_;
        return;
    }
    }
}

sim_clock::timed_wait::timed_wait(sim_clock &clock, uint64_t until_ns, int wake_fd) : clock_(clock)
{
    std::lock_guard<std::mutex> g(clock_.lock_);
    at_ = clock_.waiters_.insert(clock_.waiters_.end(), waiter{sim_thread_id(), until_ns, wake_fd});
    ++clock_.generation_;
    // Already due: the poll must not block.
    if (clock_.mode_ != mode::manual || clock_.virtual_ns_ >= until_ns)
        signal_fd(wake_fd);
}

sim_clock::timed_wait::~timed_wait()
{
    std::lock_guard<std::mutex> g(clock_.lock_);
    clock_.waiters_.erase(at_);
    ++clock_.generation_;
}

void sim_clock::wake_due_locked()
{
    changed_.notify_all();
    for (const waiter &w : waiters_)
        if (w.wake_fd >= 0 && (mode_ != mode::manual || virtual_ns_ >= w.until))
            signal_fd(w.wake_fd);
}

void sim_clock::advance_ms(uint64_t ms) { advance_ns(ms * 1000000ull); }

void sim_clock::advance_ns(uint64_t ns)
{
    std::lock_guard<std::mutex> g(lock_);
    virtual_ns_ += ns;
    wake_due_locked();
}

void sim_clock::set_ms(uint64_t ms)
{
    std::lock_guard<std::mutex> g(lock_);
    virtual_ns_ = ms * 1000000ull;
    wake_due_locked();
}

int sim_clock::sleepers() const
{
    std::lock_guard<std::mutex> g(lock_);
    return sleepers_;
}

bool sim_clock::run_for(uint64_t ns, std::string *busy, int busy_limit_ms)
{
    uint64_t target;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (mode_ != mode::manual)
            return false;
        target = virtual_ns_ + ns;
    }
    bool settled = settle(busy, busy_limit_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (virtual_ns_ >= target)
                break;
            // The next deadline of a waiting thread, so that each thread
            // sees the time it asked for and what it then does comes
            // before anything due later.
            uint64_t next = target;
            for (const waiter &w : waiters_)
                if (w.until > virtual_ns_ && w.until < next)
                    next = w.until;
            virtual_ns_ = next;
            wake_due_locked();
        }
        settled = settle(busy, busy_limit_ms) && settled;
    }
    return settled;
}

// Settled: every thread but the caller either sleeps on this clock until a
// later time or waits for something else (a lock, a condition, a
// descriptor), and stayed so between two looks at it. A thread that ran
// in between was switched in and out, which its count of switches shows.
bool sim_clock::settle(std::string *busy, int busy_limit_ms)
{
    const pid_t self = sim_thread_id();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_limit_ms);
    std::map<pid_t, sim_thread_state> first, second;
    for (;;) {
        std::set<pid_t> sleeping = {self};
        std::set<pid_t> due;
        uint64_t generation;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (const waiter &w : waiters_) {
                if (w.until <= virtual_ns_)
                    due.insert(w.tid);
                // A poll's descriptors may wake it at any time: the kernel
                // tells whether it still waits.
                else if (w.wake_fd < 0)
                    sleeping.insert(w.tid);
            }
            generation = generation_;
        }
        bool quiet = due.empty();
        if (quiet && !sim_threads_sample(sleeping, &first))
            return true; // no view of the threads: nothing to wait for
        if (quiet && sim_threads_sample(sleeping, &second)) {
            for (const auto &[tid, s] : second) {
                auto before = first.find(tid);
                if (before == first.end() || !sim_thread_waits(s.state) || !sim_thread_waits(before->second.state) ||
                    before->second.switches != s.switches) {
                    quiet = false;
                    break;
                }
            }
            std::lock_guard<std::mutex> g(lock_);
            quiet = quiet && generation == generation_;
        }
        if (quiet)
            return true;
        if (std::chrono::steady_clock::now() >= give_up) {
            if (busy) {
                std::set<pid_t> names(due);
                for (const auto &[tid, s] : second)
                    if (!sim_thread_waits(s.state))
                        names.insert(tid);
                busy->clear();
                for (pid_t tid : names)
                    *busy += (busy->empty() ? "" : ", ") + sim_thread_name(tid);
            }
            return false;
        }
        // Gives the machine to the threads that are still at work.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
