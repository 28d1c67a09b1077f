/*
 * Runs main_loop on the simulated platform and checks, from its log, how it takes events. It takes
 * one queued event per pass in arrival order, none after exit and none until startup.events_ready
 * is set. It writes frame-rate lines only when startup.framerate_count_off is cleared. SetUp
 * resets startup, starts tasks and events, then marks events ready, and TearDown undoes these in
 * reverse. Events arrive as text lines written by send, while scheduled tasks act during the loop
 * by typing escape on the console pipe or setting events_ready.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "app/base/tasks.h"
#include "app/main/main_loop.h"
#include "app/main/startup.h"
#include "brenmar/base/log.h"
#include "brenmar/unit/event.h"
#include "sim_fixture.h"

namespace
{

int type_escape(void *arg)
{
    static_cast<stdin_pipe *>(arg)->type("\x1b");
    return 0;
}

class main_loop_test : public sim_test
{
protected:
    void SetUp() override
    {
        startup = startup_values{};
        log_level_enable(LOG_dbg);
        tasks_init();
        ASSERT_EQ(event_init(), 0);
        startup.events_ready = 1;
    }
    void TearDown() override
    {
        event_uninit();
        tasks_uninit();
        startup = startup_values{};
    }
    void send(const std::string &text)
    {
        // A nonblocking write-only open of a fifo fails unless a reader already has it open, so
        // this relies on event_init in SetUp having run first.
        int fd = open(host("/tmp/kt9-event").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    stdin_pipe console_;
};

TEST_F(main_loop_test, QueuedEventsAreHandledOnePerPassInOrder)
{
    std::string lines;
    for (int b = 1; b <= 8; ++b)
        lines += "button-" + std::to_string(b) + "-press\n";
    send(lines + "exit\n");
    EXPECT_EQ(main_loop(), 0);
    int previous = -1;
    for (int b = 1; b <= 8; ++b) {
        int at = log_.index_of("event: user-input: button-" + std::to_string(b) + "-press\n");
        EXPECT_GT(at, previous) << b;
        previous = at;
    }
    // Each pass takes one frame (16 ms), so the eighth event waits seven
    // passes after it was stamped.
    EXPECT_TRUE(log_.has("event: response delay: 112msec\n"));
    EXPECT_EQ(log_.count("event: response delay: 112msec\n") + log_.count("event: response delay: 128msec\n"), 2);
}

TEST_F(main_loop_test, ExitEndsThePassAtOnce)
{
    send("exit\nbutton-1-press\n");
    EXPECT_EQ(main_loop(), 0);
    EXPECT_TRUE(log_.has("event: user-input: exit\n"));
    EXPECT_FALSE(log_.has("event: user-input: button-1-press\n"));
}

TEST_F(main_loop_test, FrameRateIsCountedOnlyWhenAsked)
{
    tasks_add(type_escape, &console_, 3100, 0);
    EXPECT_EQ(main_loop(), 0);
    EXPECT_EQ(log_.count("osd framerate: 62fps\n"), 0);

    // Clearing this flag is what -r does on the command line; 189 frames over 3.024 s make 62.5
    // per second, which is logged as 62.
    startup.framerate_count_off = 0;
    tasks_add(type_escape, &console_, 3100, 0);
    EXPECT_EQ(main_loop(), 0);
    // 189 passes of 16 ms close the first window after 3024 ms.
    EXPECT_EQ(log_.count("osd framerate: 62fps\n"), 1);
}

TEST_F(main_loop_test, EventsAreTakenOnlyWhenReady)
{
    startup.events_ready = 0;
    send("exit\n");
    tasks_add(
        [](void *) {
            startup.events_ready = 1;
            return 0;
        },
        nullptr, 500, 0);
    uint32_t before = plat_monotonic_ms();
    EXPECT_EQ(main_loop(), 0);
    // The exit line already waits in the fifo, so a loop that returns only after 500 ms shows it
    // did not read it before the task set events_ready.
    EXPECT_GE(plat_monotonic_ms() - before, 500u);
}

} // namespace
