// The manual clock as a process test drives a program's: run_for moves it
// deadline by deadline and lets every thread finish what fell due before
// time goes on, so that what a program does in simulated time does not
// depend on how quickly this machine runs its threads.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "sim/sim_control.h"
#include "sim_fixture.h"

namespace
{

constexpr uint64_t kMs = 1000000ull;

// The times (ms after `start`) at which a worker did something.
class timeline
{
public:
    explicit timeline(sim_clock &clock) : clock_(clock), start_(clock.now_ns()) {}
    void mark()
    {
        std::lock_guard<std::mutex> g(lock_);
        at_.push_back(static_cast<int>((clock_.now_ns() - start_) / kMs));
    }
    std::vector<int> marks() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return at_;
    }

private:
    sim_clock &clock_;
    const uint64_t start_;
    mutable std::mutex lock_;
    std::vector<int> at_;
};

// Each sleep ends at its own time, and what the sleeper does then is done
// when run_for returns: nothing waits for the machine to get round to it.
TEST(sim_clock_run_test, EveryDeadlineIsSeenInTurnAndItsWorkIsDoneOnReturn)
{
    sim_clock clock(sim_clock::mode::manual);
    const uint64_t start = clock.now_ns();
    timeline line(clock);
    std::thread sleeper([&] {
        for (int i = 0; i < 5; ++i) {
            clock.sleep_ns(30 * kMs);
            line.mark();
        }
    });
    ASSERT_TRUE(clock.run_for(100 * kMs));
    EXPECT_EQ(line.marks(), (std::vector<int>{30, 60, 90}));
    ASSERT_TRUE(clock.run_for(100 * kMs));
    EXPECT_EQ(line.marks(), (std::vector<int>{30, 60, 90, 120, 150}));
    clock.set_mode(sim_clock::mode::auto_advance); // whatever still sleeps ends
    sleeper.join();
    EXPECT_EQ(clock.now_ns() - start, 200 * kMs);
}

// A thread woken by another (a condition, not the clock) starts its own
// sleep before time moves on: the hand-over takes no simulated time.
TEST(sim_clock_run_test, AHandOverBetweenThreadsTakesNoSimulatedTime)
{
    sim_clock clock(sim_clock::mode::manual);
    timeline line(clock);
    std::mutex lock;
    std::condition_variable cv;
    bool go = false;
    std::thread waiter([&] {
        {
            std::unique_lock<std::mutex> g(lock);
            cv.wait(g, [&] { return go; });
        }
        clock.sleep_ns(10 * kMs);
        line.mark();
    });
    std::thread starter([&] {
        clock.sleep_ns(10 * kMs);
        {
            std::lock_guard<std::mutex> g(lock);
            go = true;
        }
        cv.notify_one();
    });
    // The waiter, blocked on its condition and not on the clock, does not
    // hold the clock up either.
    ASSERT_TRUE(clock.run_for(50 * kMs));
    EXPECT_EQ(line.marks(), std::vector<int>{20});
    clock.set_mode(sim_clock::mode::auto_advance);
    waiter.join();
    starter.join();
}

// A poll on the manual clock ends when the clock passes its time-out.
TEST(sim_clock_run_test, APollTimesOutWhenTheClockPassesIt)
{
    temp_dir dir;
    sim_platform sim(dir.path() + "/root", sim_clock::mode::manual);
    plat_backend *previous = plat_set_backend(&sim);
    timeline line(sim.clock());
    const int never = eventfd(0, EFD_CLOEXEC);
    std::atomic<int> result{-2};
    std::thread poller([&] {
        struct pollfd p = {never, POLLIN, 0};
        result = plat_poll(&p, 1, 40);
        line.mark();
    });
    ASSERT_TRUE(sim.clock().run_for(39 * kMs));
    EXPECT_EQ(result.load(), -2) << "still waiting";
    ASSERT_TRUE(sim.clock().run_for(61 * kMs));
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(line.marks(), std::vector<int>{40});
    sim.clock().set_mode(sim_clock::mode::auto_advance);
    poller.join();
    close(never);
    plat_set_backend(previous);
}

// A thread that never stops working holds the clock up only so long: the
// clock moves on and names it.
TEST(sim_clock_run_test, AThreadThatStaysBusyIsNamed)
{
    sim_clock clock(sim_clock::mode::manual);
    const uint64_t start = clock.now_ns();
    std::atomic<bool> stop{false};
    std::thread spinner([&] {
        pthread_setname_np(pthread_self(), "spinner");
        while (!stop)
            std::atomic_signal_fence(std::memory_order_seq_cst);
    });
    std::string busy;
    EXPECT_FALSE(clock.run_for(10 * kMs, &busy, 200));
    EXPECT_NE(busy.find("spinner"), std::string::npos) << busy;
    EXPECT_EQ(clock.now_ns() - start, 10 * kMs);
    stop = true;
    spinner.join();
    sim_clock real(sim_clock::mode::real);
    EXPECT_FALSE(real.run_for(10 * kMs)) << "only the manual clock is run";
}

TEST(sim_clock_run_test, ControlCommand)
{
    temp_dir dir;
    sim_platform sim(dir.path() + "/root", sim_clock::mode::manual);
    EXPECT_EQ(sim_control_execute(sim, "clock"), "clock: manual 1000000 ms\n");
    EXPECT_EQ(sim_control_execute(sim, "clock advance 250"), "clock: manual 1000250 ms\n");
    for (const char *bad : {"clock advance", "clock advance 0", "clock advance -5", "clock advance 600001",
                            "clock advance 1x", "clock back 5"})
        EXPECT_EQ(sim_control_execute(sim, bad), "error: usage: clock [advance 1-600000]\n") << bad;
    sim.clock().set_mode(sim_clock::mode::auto_advance);
    EXPECT_EQ(sim_control_execute(sim, "clock advance 5"), "error: the clock is not manual (KT9_SIM_CLOCK=manual)\n");
}

} // namespace
