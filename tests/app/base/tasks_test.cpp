/*
 * Tests the periodic task list from tasks.h under a manually advanced simulated clock, so a task
 * becomes due only when a test moves time forward. tasks_add takes a callback, its argument, an
 * interval in ms and a repeat flag, and each tasks_run pass calls the tasks that are due.
 * run_probe appends its probe's name to the shared trace and can stop another task, stop itself or
 * add a new task from inside its own call. This tests how the list behaves when it changes during
 * a pass. The fixture clears the trace and calls tasks_init on construction, and calls
 * tasks_uninit on destruction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/tasks.h"
#include "sim_fixture.h"

namespace
{

// Order in which probes ran, shared by all tests; the fixture clears it before each test.
std::vector<std::string> trace;

// result is what the callback returns; the repeat test shows a non-zero value ending a repeating
// task. self points to the test's handle variable, because the handle only exists once tasks_add
// has returned.
struct probe {
    std::string name;
    int result = 0;
    task_t *stop_other = nullptr;
    bool add_new = false;
    task_t **self = nullptr;
    bool stop_self = false;
};

int run_probe(void *arg)
{
    auto *p = static_cast<probe *>(arg);
    trace.push_back(p->name);
    if (p->stop_other)
        tasks_stop(p->stop_other);
    if (p->stop_self)
        tasks_stop(*p->self);
    if (p->add_new) {
        // Static so that it outlives the callback, since the list keeps its address. add_new is
        // cleared below so the task is added only once.
        static probe added{"added"};
        // Interval 0 with repeat set makes the added task run on every pass.
        tasks_add(run_probe, &added, 0, 1);
        p->add_new = false;
    }
    return p->result;
}

class tasks_test : public sim_test
{
protected:
    // In manual mode the clock moves only through advance().
    tasks_test() : sim_test(sim_clock::mode::manual)
    {
        trace.clear();
        tasks_init();
    }
    ~tasks_test() override { tasks_uninit(); }
    void advance(unsigned ms) { sim().clock().advance_ms(ms); }
};

TEST_F(tasks_test, OneShotRunsOnceAtItsTime)
{
    probe p{"once"};
    // A fourth argument of 0 makes the task one-shot: it runs once when due and is then gone.
    tasks_add(run_probe, &p, 1000, 0);
    advance(999);
    tasks_run();
    EXPECT_TRUE(trace.empty());
    // At exactly 1000 ms the task is due; one millisecond earlier it was not.
    advance(1);
    tasks_run();
    advance(5000);
    tasks_run();
    EXPECT_EQ(trace, (std::vector<std::string>{"once"}));
}

TEST_F(tasks_test, RepeatingTaskKeepsItsPeriodUntilItReturnsNonZero)
{
    probe p{"tick"};
    tasks_add(run_probe, &p, 100, 1);
    for (int i = 0; i < 3; ++i) {
        advance(100);
        tasks_run();
    }
    EXPECT_EQ(trace.size(), 3u);
    // The run that returns non-zero still happens, and the task is then removed, so the total
    // stops at 4.
    p.result = 1;
    advance(100);
    tasks_run();
    advance(100);
    tasks_run();
    EXPECT_EQ(trace.size(), 4u);
}

TEST_F(tasks_test, DueTasksRunNewestFirstAndIntervalZeroRunsEveryPass)
{
    probe a{"a"}, b{"b"}, c{"c"};
    tasks_add(run_probe, &a, 10, 1);
    tasks_add(run_probe, &b, 10, 1);
    tasks_add(run_probe, &c, 0, 1);
    // At time 0 only the interval-0 task is due; the two 10 ms tasks are not.
    tasks_run();
    EXPECT_EQ(trace, (std::vector<std::string>{"c"}));
    advance(10);
    tasks_run();
    // c runs on every pass; of the due tasks, the newest (c, then b) runs before the oldest.
    EXPECT_EQ(trace, (std::vector<std::string>{"c", "c", "b", "a"}));
}

TEST_F(tasks_test, StopAndAddFromCallbacks)
{
    probe older{"older"};
    task_t *older_task = tasks_add(run_probe, &older, 10, 1);
    probe newer{"newer"};
    newer.stop_other = older_task;
    newer.add_new = true;
    task_t *newer_task = tasks_add(run_probe, &newer, 10, 1);
    newer.self = &newer_task;
    advance(10);
    // newer runs first as the newest task, stops older before its turn and adds "added", which
    // does not run in this pass.
    tasks_run();
    EXPECT_EQ(trace, (std::vector<std::string>{"newer"})) << "a task stopped in this pass does not run";
    // Without advancing the clock, only the interval-0 added task is due.
    tasks_run();
    EXPECT_EQ(trace, (std::vector<std::string>{"newer", "added"})) << "an added task waits for the next pass";

    newer.stop_other = nullptr;
    // Now newer stops itself while it is running. It ran once more here, which makes a count of 2,
    // and does not run after that.
    newer.stop_self = true;
    advance(10);
    tasks_run();
    advance(10);
    tasks_run();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "newer"), 2);
}

TEST_F(tasks_test, StoppingAFreedTaskIsReportedAndAStoppedOneIsNot)
{
    probe p{"p"};
    task_t *t = tasks_add(run_probe, &p, 10, 1);
    tasks_stop(t);
    // A second stop before the next pass only marks the task again and logs nothing.
    tasks_stop(t);
    EXPECT_FALSE(log_.has("tasks: attempted to stop unknown task\n"));
    tasks_run(); // frees it
    // After the pass has freed the task, its handle is unknown to the list, and stopping it is
    // logged.
    tasks_stop(t);
    EXPECT_TRUE(log_.has("tasks: attempted to stop unknown task\n"));
}

TEST_F(tasks_test, TasksKeepRunningAcrossTheMillisecondWrap)
{
    // Starts 50 ms before the 32-bit millisecond counter wraps.
    sim().clock().set_ms(0xFFFFFFFFull - 50);
    probe p{"wrap"};
    tasks_add(run_probe, &p, 100, 1);
    // 60 ms later the counter reads 9, but the elapsed time is 60 ms, below the 100 ms interval.
    advance(60); // the 32-bit clock wrapped, the interval has not passed
    tasks_run();
    EXPECT_TRUE(trace.empty());
    advance(40);
    tasks_run();
    advance(100);
    tasks_run();
    // It runs at 100 ms and again at 200 ms across the wrap, which gives 2 runs.
    EXPECT_EQ(trace.size(), 2u);
}

TEST(tasks_uninit_test, CallsWithoutInitAreRefused)
{
    log_capture log;
    tasks_uninit();
    EXPECT_EQ(tasks_add(run_probe, nullptr, 1, 0), nullptr);
    tasks_run();
    // The two messages come from tasks_add and tasks_run; tasks_uninit without init adds none.
    EXPECT_EQ(log.count("tasks: not initialized\n"), 2);
    EXPECT_EQ(tasks_init(), 0);
    // A second init still returns 0 and only logs.
    EXPECT_EQ(tasks_init(), 0);
    EXPECT_TRUE(log.has("tasks: already initialized\n"));
    // A null callback is refused even when the list is initialized.
    EXPECT_EQ(tasks_add(nullptr, nullptr, 1, 0), nullptr);
    tasks_uninit();
}

} // namespace
