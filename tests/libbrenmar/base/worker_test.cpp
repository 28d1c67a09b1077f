/*
 * Exercises worker_thread's life cycle: start refuses a second body while one runs, stop ends a
 * wait or sleep early and can be repeated, and join and a fresh start work afterwards. The body
 * and the test talk through wait and wake with a predicate, and sleep_ms reports whether its full
 * time passed.
 */
#include "brenmar/base/worker.h"

#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>

#include "brenmar/base/platform.h"
#include "sim_fixture.h"

namespace
{

// The auto-advancing clock: a sleep moves it and returns.
using worker_test = sim_test;

TEST_F(worker_test, StopWithoutStartAndTwiceIsHarmless)
{
    worker_thread w;
    // A stop before any start, and a second one, must leave the worker not running and not fail.
    w.stop();
    w.stop();
    EXPECT_FALSE(w.running());
    int runs = 0;
    ASSERT_EQ(0, w.start("once", [&] { ++runs; }));
    w.join();
    w.stop();
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(w.running());
}

TEST_F(worker_test, ASecondStartWhileRunningIsRefused)
{
    worker_thread w;
    // The predicate is never true, so the body blocks until stop; the second start meanwhile
    // returns -1.
    ASSERT_EQ(0, w.start("loop", [&] { w.wait([] { return false; }); }));
    EXPECT_EQ(-1, w.start("again", [] {}));
    w.stop();
    EXPECT_FALSE(w.running());
    // Once stopped it can run again.
    EXPECT_EQ(0, w.start("again", [] {}));
    w.stop();
}

TEST_F(worker_test, WakeDeliversEveryRequestAndStopEndsTheWait)
{
    worker_thread w;
    std::atomic<int> requests{0}, handled{0};
    std::atomic<bool> ended_by_stop{false};
    ASSERT_EQ(0, w.start("requests", [&] {
        // wait returns true each time the predicate holds and false once stop is called, so the
        // loop ends only by stop.
        while (w.wait([&] { return requests > handled; }))
            ++handled;
        ended_by_stop = true;
    }));
    for (int i = 1; i <= 50; ++i) {
        ++requests;
        w.wake();
        // Waiting for handled to catch up before the next request makes each of the 50 wakes count
        // once, so handled ends at exactly 50.
        while (handled < i)
            std::this_thread::yield();
    }
    w.stop();
    EXPECT_EQ(50, handled);
    EXPECT_TRUE(ended_by_stop);
}

TEST_F(worker_test, SleepRunsOnThePlatformClockAndEndsEarlyOnStop)
{
    worker_thread w;
    std::atomic<int> result{-1};
    const uint32_t before = plat_monotonic_ms();
    // sleep_ms returns 1 when the whole time passed and 0 when stop cut it short.
    ASSERT_EQ(0, w.start("sleeper", [&] { result = w.sleep_ms(100); }));
    w.join();
    EXPECT_EQ(1, result);
    EXPECT_GE(plat_monotonic_ms() - before, 100u);

    // Far longer than the test runs: only the stop can end it.
    result = -1;
    ASSERT_EQ(0, w.start("sleeper", [&] { result = w.sleep_ms(0x7fffffff); }));
    w.stop();
    EXPECT_EQ(0, result);
}

TEST_F(worker_test, AStopFromTheBodyItselfIsReportedAndLetsTheThreadEnd)
{
    worker_thread w;
    std::atomic<int> err{-1};
    std::atomic<bool> returned{false};
    ASSERT_EQ(0, w.start("self", [&] {
        // A stop from the worker's own body returns EDEADLK instead of waiting for itself to end.
        err = w.stop();
        returned = true;
    }));
    while (!returned)
        std::this_thread::yield();
    EXPECT_EQ(EDEADLK, err);
    EXPECT_FALSE(w.running());
    // Nothing is left to join; the worker can start again.
    EXPECT_EQ(0, w.join());
    ASSERT_EQ(0, w.start("again", [] {}));
    EXPECT_EQ(0, w.stop());
}

TEST_F(worker_test, APolicyTheSimulatorGrantsLeavesNoError)
{
    worker_thread w;
    // The third start argument gives a scheduling policy and priority; scheduling_error stays 0
    // when it is granted.
    ASSERT_EQ(0, w.start("idle", [] {}, {SCHED_IDLE, 0}));
    w.join();
    EXPECT_EQ(0, w.scheduling_error());
}

} // namespace
